#include "gui/utils/launch/launch.h"

int main(int argc, char* argv[])
{
    return launch::main(argc, argv);
}
