// What the user runs as tobik: it blocks the ending signals and runs the
// real program in its place. The real program needs some 80 shared
// libraries, and a signal that comes while the dynamic loader maps them,
// before any of its code has run, would kill it. This one is linked
// statically, and blocks them with its first instructions.
// The blocked mask and any pending signal survive exec; the real program
// sets its handlers and unblocks them before its libraries initialise, so a
// signal that came meanwhile ends it with status 0.
#define _GNU_SOURCE
#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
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
// enough for a signal to land in it, so the block comes first. _start then
// finds the stack as the kernel left it and %rdx (no finaliser) still 0.
__asm__(".text\n"
        ".globl tobik_start\n"
        ".type tobik_start, @function\n"
        "tobik_start:\n"
        "    pushq $0x4007\n"
        "    movl $" TOBIK_SIGPROCMASK ", %eax\n"
        "    xorl %edi, %edi\n"
        "    movq %rsp, %rsi\n"
        "    xorl %edx, %edx\n"
        "    movl $8, %r10d\n"
        "    syscall\n"
        "    addq $8, %rsp\n"
        "    jmp _start\n"
        ".size tobik_start, . - tobik_start\n");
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

static int fail(const char* what, const char* path) {
    fprintf(stderr, "tobik: %s %s: %s\n", what, path, strerror(errno));
    return 1;
}

int main(int argc, char** argv) {
    (void)argc;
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
