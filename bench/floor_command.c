/* The floor's interpreter: "copy FROM TO" copies a file in the kernel, "delete FILE" removes
 * one. Nothing else, so that the floor's process starts are as light as a static program's
 * can be. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc == 3 && strcmp(argv[1], "delete") == 0) {
        return unlink(argv[2]) == 0 ? 0 : 1;
    }
    if (argc != 4 || strcmp(argv[1], "copy") != 0) {
        return 2;
    }
    const int from = open(argv[2], O_RDONLY);
    const int to = open(argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (from < 0 || to < 0) {
        return 1;
    }
    ssize_t copied;
    while ((copied = copy_file_range(from, NULL, to, NULL, 1 << 20, 0)) > 0) {
    }
    return copied == 0 && close(to) == 0 ? 0 : 1;
}
