/* The floor of the program's design: what a run must do at least, and no conversion. It
 * starts the interpreter for the staging copy and waits, reads the copy in 64 KiB reads,
 * writes as many bytes as the listing has in 512-byte writes over the existing listing, cut
 * to length 0 before the first of them, and starts the interpreter to delete the copy.
 *
 * Usage: floor INTERPRETER NODELIST STAGING LISTING LISTING_BYTES */
#define _GNU_SOURCE
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

enum { readSize = 64 * 1024, writeSize = 512 };

static int runInterpreter(char* const* argv) {
    pid_t child;
    int status = 0;
    if (posix_spawn(&child, argv[0], NULL, NULL, argv, environ) != 0 ||
        waitpid(child, &status, 0) != child) {
        return 0;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int main(int argc, char** argv) {
    if (argc != 6) {
        return 2;
    }
    char* copy[] = {argv[1], "copy", argv[2], argv[3], NULL};
    char* removal[] = {argv[1], "delete", argv[3], NULL};
    if (!runInterpreter(copy)) {
        return 1;
    }
    const int input = open(argv[3], O_RDONLY);
    const int listing = open(argv[4], O_WRONLY);
    if (input < 0 || listing < 0) {
        return 1;
    }
    static char in[readSize];
    static char out[writeSize];
    long long left = atoll(argv[5]);
    size_t used = 0;
    int cut = 0;
    ssize_t got;
    while ((got = read(input, in, readSize)) > 0 || left > 0) {
        /* The nodelist's bytes stand in for the listing's, and blanks past its end. */
        if (got <= 0) {
            got = readSize;
            memset(in, ' ', readSize);
        }
        for (ssize_t at = 0; at < got && left > 0;) {
            size_t piece = writeSize - used;
            if ((ssize_t)piece > got - at) {
                piece = (size_t)(got - at);
            }
            if ((long long)piece > left) {
                piece = (size_t)left;
            }
            memcpy(out + used, in + at, piece);
            used += piece;
            at += (ssize_t)piece;
            left -= (long long)piece;
            if (used == writeSize || left == 0) {
                if (!cut && ftruncate(listing, 0) != 0) {
                    return 1;
                }
                cut = 1;
                if (write(listing, out, used) != (ssize_t)used) {
                    return 1;
                }
                used = 0;
            }
        }
    }
    if (close(input) != 0 || close(listing) != 0) {
        return 1;
    }
    return runInterpreter(removal) ? 0 : 1;
}
