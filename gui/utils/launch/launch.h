#pragma once

#include <QtCore/QByteArray>

namespace launch
{
    // The whole life of the main client process: start, run and restart on exit code 10.
    int main(int argc, char* argv[]);
    void setupEnvironment();
    // The extra web-engine flags for a web GPU acceleration mode (0 none, 1 disable the GPU,
    // 2 and 3 the Direct3D choices of another platform).
    QByteArray chromiumFlagsForGpuMode(int mode);
}
