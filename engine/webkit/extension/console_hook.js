// Passes every console message of a page to the client's log, then lets the
// page's console go on as before. Called with a native sink that the page
// never sees under any name.
(function (sink) {
  var c = window.console;
  if (!c) return;
  ['log', 'info', 'warn', 'error', 'debug'].forEach(function (method) {
    var original = c[method];
    c[method] = function () {
      try {
        var parts = [];
        for (var i = 0; i < arguments.length; i++) {
          var a = arguments[i];
          try {
            parts.push(typeof a === 'string' ? a : String(a));
          } catch (e) {
            parts.push(Object.prototype.toString.call(a));
          }
        }
        sink(parts.join(' '));
      } catch (e) {
      }
      if (typeof original === 'function') return original.apply(c, arguments);
    };
  });
})
