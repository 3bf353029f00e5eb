// What the user runs as tobik: it blocks the ending signals and runs the
// real program in its place. The real program needs some 80 shared
// libraries, and a signal that comes while the dynamic loader maps them,
// before any of its code has run, would kill it. This one is linked
// statically, and blocks them with its first instructions.
// The blocked mask and any pending signal survive exec; the real program
// sets its handlers and unblocks them before its libraries initialise, so a
// signal that came meanwhile ends it with status 0.
// It also checks the resource limits the real program cannot start under
// (below).
#define _GNU_SOURCE
#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#ifndef TOBIK_PROGRAM
#error "TOBIK_PROGRAM: the real program's path relative to this program's folder"
#endif

#if defined(__x86_64__)
#include <sys/syscall.h>

#define TOBIK_TEXT(x) #x
#define TOBIK_NUMBER(x) TOBIK_TEXT(x)
#define TOBIK_SIGPROCMASK TOBIK_NUMBER(SYS_rt_sigprocmask)
// The four signals as the kernel's mask, bit N-1 for signal N, and the
// block as 0, as the entry point below writes them.
_Static_assert(((1 << (SIGHUP - 1)) | (1 << (SIGINT - 1)) | (1 << (SIGQUIT - 1)) |
                (1 << (SIGTERM - 1))) == 0x4007,
               "the mask names SIGHUP, SIGINT, SIGQUIT and SIGTERM");
_Static_assert(SIG_BLOCK == 0, "SIG_BLOCK is 0");
// The entry point (-e tobik_start): the C library's start takes long
// enough for a signal to land in it, so the block comes first.
__asm__(".text\n"
        ".globl tobik_start\n"
        ".type tobik_start, @function\n"
        "tobik_start:\n"
        // Everything runs on a stack of this program's own: under a stack
        // limit of a few kB the kernel's stack has no room left after the
        // arguments and the environment, not even for one push. They stay
        // where the kernel put them; %rbx points at them.
        "    movq %rsp, %rbx\n"
        "    leaq tobik_stack+65536(%rip), %rsp\n"
        "    pushq $0x4007\n"
        "    movl $" TOBIK_SIGPROCMASK ", %eax\n"
        "    xorl %edi, %edi\n"
        "    movq %rsp, %rsi\n"
        "    xorl %edx, %edx\n"
        "    movl $8, %r10d\n"
        "    syscall\n"
        "    addq $8, %rsp\n"
        // Then what the C library's _start does: __libc_start_main(main,
        // argc, argv, 0, 0, no finaliser, the kernel's stack).
        "    xorl %ebp, %ebp\n"
        "    xorl %r9d, %r9d\n"
        "    movq (%rbx), %rsi\n"
        "    leaq 8(%rbx), %rdx\n"
        "    pushq %rbx\n"
        "    pushq %rbx\n"
        "    xorl %r8d, %r8d\n"
        "    xorl %ecx, %ecx\n"
        "    leaq main(%rip), %rdi\n"
        "    call __libc_start_main\n"
        "    hlt\n"
        ".size tobik_start, . - tobik_start\n"
        ".local tobik_stack\n"
        ".comm tobik_stack, 65536, 16\n");
#endif

// Elsewhere the earliest place is ahead of main and of any constructor.
static void early(int argc, char** argv, char** envp) {
    (void)argc;
    (void)argv;
    (void)envp;
    sigset_t endings;
    sigemptyset(&endings);
    sigaddset(&endings, SIGTERM);
    sigaddset(&endings, SIGINT);
    sigaddset(&endings, SIGHUP);
    sigaddset(&endings, SIGQUIT);
    sigprocmask(SIG_BLOCK, &endings, NULL);
}
__attribute__((section(".preinit_array"), used)) static void (*const runEarly)(int, char**,
                                                                               char**) = early;

// Below these the real program fails where it cannot say why: inside the
// dynamic loader (status 127) or inside fontconfig (SIGSEGV), or with a
// wrong cause (no font, no compositor). Measured needs: a stack of 92 kB
// (fontconfig's parsing of its configuration, cached or not); an address
// space of about 24 MB to get past the loader, fontconfig and the keymap
// (the frames come on top of it: 8 MB at 1920x1080, 33 MB at 3840x2160,
// which fail with a line of their own); descriptors 0 to 5 on X11 and 0 to
// 7 on Wayland (the display's socket, fontconfig's cache and configuration
// files, the font files, the memfds and the keymap the compositor sends).
// The floors leave room over that.
struct need {
    int resource;
    const char* name;
    const char* option;
    rlim_t least;
    rlim_t unit; // of the figures shown, as ulimit takes them
    const char* unitName;
};
static const struct need needs[] = {
    {RLIMIT_STACK, "stack size", "-s", 512 * 1024, 1024, " kB"},
    {RLIMIT_AS, "address space", "-v", 40 * 1024 * 1024, 1024, " kB"},
    {RLIMIT_NOFILE, "open files", "-n", 64, 1, ""},
};

// The decimal digits of n, ending at the end of `to` (24 characters).
static char* digits(rlim_t n, char* to) {
    char* at = to + 23;
    *at = '\0';
    do {
        *--at = (char)('0' + n % 10);
        n /= 10;
    } while (n);
    return at;
}

// One line, written without stdio: under the smallest stack limit
// fprintf's buffer for an unbuffered stream would not fit.
static void say(const char* const* parts, size_t count) {
    char line[256];
    size_t length = 0;
    for (size_t i = 0; i < count; i++) {
        const size_t n = strlen(parts[i]);
        if (length + n > sizeof line) {
            break;
        }
        memcpy(line + length, parts[i], n);
        length += n;
    }
    if (write(STDERR_FILENO, line, length) < 0) {
        // Nothing more can be said.
    }
}

// A soft limit below the need is raised to it where the hard limit allows;
// otherwise one line names the limit. Returns whether tobik can start.
static int enough(const struct need* n) {
    struct rlimit limit;
    if (getrlimit(n->resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur >= n->least) {
        return 1;
    }
    if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= n->least) {
        limit.rlim_cur = n->least;
        if (setrlimit(n->resource, &limit) == 0) {
            return 1;
        }
    }
    char now[24];
    char least[24];
    const char* parts[] = {"tobik: the ", n->name,         " limit (ulimit ",
                           n->option,     ") is ",         digits(limit.rlim_cur / n->unit, now),
                           n->unitName,   ", below the ",  digits(n->least / n->unit, least),
                           n->unitName,   " tobik needs\n"};
    say(parts, sizeof parts / sizeof parts[0]);
    return 0;
}

static int fail(const char* what, const char* path) {
    fprintf(stderr, "tobik: %s %s: %s\n", what, path, strerror(errno));
    return 1;
}

// Apart from main, so that the checks before it run on a stack of a few
// hundred bytes.
__attribute__((noinline)) static int run(char** argv) {
    // The folder of this very file, whichever link or DESTDIR tree it was
    // started through: the real program lies at a fixed place from it.
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    if (length < 0) {
        return fail("cannot find itself through", "/proc/self/exe");
    }
    if ((size_t)length >= sizeof path) {
        errno = ENAMETOOLONG;
        return fail("cannot find itself through", "/proc/self/exe");
    }
    path[length] = '\0';
    char* slash = strrchr(path, '/');
    if (!slash) {
        errno = ENOENT;
        return fail("cannot find its folder in", path);
    }
    const size_t folder = (size_t)(slash - path) + 1;
    static const char program[] = TOBIK_PROGRAM;
    if (folder + sizeof program > sizeof path) {
        errno = ENAMETOOLONG;
        return fail("cannot name the program in", path);
    }
    memcpy(path + folder, program, sizeof program);
    // The arguments as given (-window-id ID) and the environment unchanged.
    execv(path, argv);
    return fail("cannot run", path);
}

int main(int argc, char** argv) {
    (void)argc;
    for (size_t i = 0; i < sizeof needs / sizeof needs[0]; i++) {
        if (!enough(&needs[i])) {
            return 1;
        }
    }
    return run(argv);
}
