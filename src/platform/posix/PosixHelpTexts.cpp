#include "platform/HelpTexts.h"

namespace talmerix {

const SystemHelpTexts systemHelpTexts{
    "The environment variable COMSPEC names the command interpreter of the staging\n"
    "commands; without it the program's own talmerix-cmd is used.\n",
    "  2    a wrong command line, or a folder of -C that cannot be entered\n",
    "  255  the program's own machinery failed: memory ran out outside the error\n"
    "       trap, or no null device for a closed standard stream\n",
    "Full documentation: man talmerix\n"};

}  // namespace talmerix
