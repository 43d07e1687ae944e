#include "platform/HelpTexts.h"

namespace talmerix {

// cmd.exe cannot stage in every folder, and those are refused before anything is touched.
const SystemHelpTexts systemHelpTexts{
    "The environment variable COMSPEC names the command interpreter of the staging\n"
    "commands; without it cmd.exe in the system folder is used.\n",
    "  2    a wrong command line, or a folder of -C that cannot be entered; also a\n"
    "       folder (of -C or the current one) with a path of over 246 characters,\n"
    "       or a network path where the interpreter is cmd.exe\n",
    "  255  the program's own machinery failed: memory ran out outside the error\n"
    "       trap\n",
    "Full documentation: talmerix.txt in the zip file talmerix.exe came in\n"};

}  // namespace talmerix
