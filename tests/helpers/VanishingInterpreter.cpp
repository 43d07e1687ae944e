// A stand-in command interpreter for whole-binary tests: it removes its own file, then hands
// the command on to talmerix-cmd. The command it was given runs as usual, but the next one
// cannot be started, which no fault of the real interpreter can arrange.
#include <unistd.h>

int main(int, char** argv) {
    unlink(argv[0]);
    execv(TALMERIX_CMD_BINARY, argv);
    return 127;
}
