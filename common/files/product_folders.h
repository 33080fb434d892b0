#pragma once

#include <QString>

// Where the product keeps its files, its names, and how the client introduces itself to servers.
//
// Folders follow the XDG base directories, each under the product's own folder
// (the product configuration's "product_path", "Ulo Tessary"):
//   data      $XDG_DATA_HOME/<product>           (~/.local/share; "app.ini", "logging.ini",
//                                                  the downloaded configuration)
//   reports   $XDG_DATA_HOME/<product>/reports   (crash dumps)
//   settings  $XDG_CONFIG_HOME/<product>/settings (~/.config; the core's settings files)
//   logs      $XDG_STATE_HOME/<product>/logs     (~/.local/state)
// The proxy settings file lies in "<short name>/proxy.ini" of $XDG_CONFIG_HOME, or of the
// system configuration folder (/etc/xdg) for all users.
namespace Utils
{
QString getProductDataPath();
QString getLogsPath();
QString getSettingsPath();
QString getReportsPath();

QString getExternalConfigFileName();
QString getExternalConfigPath();
QString getProxyIniPath(bool allUsers);

QString getDesktopEntryName();
QString getProductVariant();
bool isPackageInstall();

// The client's user-agent text: "<app> Desktop <user id> <API key> <version> <system> PC".
QString getClientDescription(const QString& userId);
} // namespace Utils

namespace config
{
QString get_app_name();
QString get_product_name();
QString get_product_name_short();
} // namespace config
