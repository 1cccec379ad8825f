"""One way to answer an HTTP request, for the demo service, the test server and the benchmarks.

Scripts find this folder from their own location, so they run from any folder:

    sys.path.insert(0, os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "pylib"))
"""

# Statuses that carry neither a body nor a length.
_NO_BODY = (204, 304)


def reply(handler, status, body=b"", content_type="text/html; charset=utf-8", headers=()):
    """Answers handler's request (a BaseHTTPRequestHandler) with status and body, never cached.

    body is str (sent as UTF-8) or bytes. A HEAD request gets the headers a GET
    would get, without the body.
    """
    data = body.encode("utf-8") if isinstance(body, str) else body
    handler.send_response(status)
    if status not in _NO_BODY:
        handler.send_header("Content-Type", content_type)
        handler.send_header("Content-Length", str(len(data)))
    handler.send_header("Cache-Control", "no-store")
    for name, value in headers:
        handler.send_header(name, value)
    handler.end_headers()
    if status not in _NO_BODY and handler.command != "HEAD":
        handler.wfile.write(data)
