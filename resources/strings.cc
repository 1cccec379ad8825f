#include "resources/strings.h"

std::string LoadStringResource(int id) {
  switch (id) {
    case IDS_APP_TITLE: return "Quorvel餐饮管理系统 (版本2.2.1)";
    case IDC_CLIENT: return "QVRLCLIENT";
    case IDS_OSR_WIDGET_CLASS: return "QVRLCLIENT-OSR-WIDGET";
  }
  return {};
}
