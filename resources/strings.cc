/*
 * Looks up client texts by id; the title is built from product name and version.
 */
#include "resources/strings.h"

#include "resources/version.h"

std::string LoadStringResource(int id) {
  switch (id) {
    case IDS_APP_TITLE: return std::string(kProductName) + " (版本" + kClientVersion + ")";
    case IDC_CLIENT: return "QVRLCLIENT";
    case IDS_OSR_WIDGET_CLASS: return "QVRLCLIENT-OSR-WIDGET";
  }
  return {};
}
