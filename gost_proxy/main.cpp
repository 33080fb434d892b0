// The GOST TLS proxy program: started by the main client, driven over its control channel.
#include "common/files/private_files.h"
#include "gost_proxy/core_application.h"

int main(int argc, char** argv) {
    Utils::makeNewFilesPrivate();
    CoreApplication app(argc, argv);
    if (!app.init()) return -1;
    return app.exec();
}
