/* Times exec to exit of a program with no display to open: DISPLAY and
 * WAYLAND_DISPLAY unset, its output to /dev/null. Runs it N times and
 * prints the median and the fastest in microseconds.
 *   tobik_exec_time N PROGRAM [ARGS...] */
#define _POSIX_C_SOURCE 200809L
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

static double now_us(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec * 1e6 + (double)ts.tv_nsec / 1e3;
}

static int by_value(const void* a, const void* b) {
    const double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s N PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    const int n = atoi(argv[1]);
    if (n <= 0) {
        return 2;
    }
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    double* took = calloc((size_t)n, sizeof *took);
    if (!took) {
        return 1;
    }
    for (int i = 0; i < n; ++i) {
        pid_t pid = 0;
        const double start = now_us();
        if (posix_spawn(&pid, argv[2], &quiet, NULL, argv + 2, environ) != 0) {
            perror(argv[2]);
            return 1;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        took[i] = now_us() - start;
    }
    qsort(took, (size_t)n, sizeof *took, by_value);
    printf("%.0f %.0f\n", took[n / 2], took[0]);
    free(took);
    return 0;
}
