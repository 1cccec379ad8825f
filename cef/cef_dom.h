// The page's document as the renderer side sees it.
#pragma once

#include "cef/cef_base.h"

class CefDOMNode : public virtual CefBase {
 public:
  virtual bool IsElement() = 0;
  virtual bool IsEditable() = 0;
  virtual CefString GetName() = 0;
  virtual CefString GetValue() = 0;
};
