// The page's document as the renderer side sees it.
#pragma once

#include "cef/cef_base.h"

class CefDOMNode : public virtual CefBase {
 public:
  virtual bool IsEditable() = 0;
};
