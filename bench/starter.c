/* Runs one command with standard input and output on /dev/null, waits for it and prints one
 * line: its wall time, the user and system time of it and the processes it waited for, all in
 * seconds, and the largest peak resident set among them in kilobytes. Exits with the
 * command's status.
 *
 * Usage: starter PROGRAM [ARGUMENT]...   (PROGRAM is looked up in PATH without a slash)
 *
 * Small and static, so that the time of a whole run is measured from its own start to its
 * end, and the peak is the run's own: a process started this way counts the peak of the one
 * that started it as well, which here is far below the run's. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

extern char** environ;

static double seconds(struct timeval time) {
    return (double)time.tv_sec + (double)time.tv_usec / 1e6;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fputs("usage: starter PROGRAM [ARGUMENT]...\n", stderr);
        return 2;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    struct timespec started;
    struct timespec ended;
    clock_gettime(CLOCK_MONOTONIC, &started);
    pid_t child;
    if (posix_spawnp(&child, argv[1], &actions, NULL, argv + 1, environ) != 0) {
        perror(argv[1]);
        return 127;
    }
    int status = 0;
    struct rusage usage;
    if (wait4(child, &status, 0, &usage) != child) {
        perror("wait4");
        return 127;
    }
    clock_gettime(CLOCK_MONOTONIC, &ended);
    const double wall =
        (double)(ended.tv_sec - started.tv_sec) + (double)(ended.tv_nsec - started.tv_nsec) / 1e9;
    printf("%.6f %.6f %.6f %ld\n", wall, seconds(usage.ru_utime), seconds(usage.ru_stime),
           usage.ru_maxrss);
    if (!WIFEXITED(status)) {
        return 128;
    }
    return WEXITSTATUS(status);
}
