// A WebKit permission request the client answers at most once; dropped
// unanswered, it is refused. UI thread only.
#pragma once

#include <webkit2/webkit2.h>

namespace quorvel::webkit {

class PermissionAnswer {
 public:
  explicit PermissionAnswer(WebKitPermissionRequest* request)
      : request_(WEBKIT_PERMISSION_REQUEST(g_object_ref(request))) {}
  ~PermissionAnswer() {
    if (!answered_) webkit_permission_request_deny(request_);
    g_object_unref(request_);
  }
  PermissionAnswer(const PermissionAnswer&) = delete;
  PermissionAnswer& operator=(const PermissionAnswer&) = delete;

  void Give(bool allow) {
    if (answered_) return;
    answered_ = true;
    if (allow)
      webkit_permission_request_allow(request_);
    else
      webkit_permission_request_deny(request_);
  }

 private:
  WebKitPermissionRequest* request_;
  bool answered_ = false;
};

}  // namespace quorvel::webkit
