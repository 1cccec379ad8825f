// The page's app object. The engine calls this with one native function that
// takes the function's name first; each member passes exactly its declared
// parameters, so missing ones arrive as undefined.
(function (native) {
  if (!window.app) window.app = {};
  (function () {
    app.sendMessage = function (name, args) { return native('sendMessage', name, args); };
    app.setMessageCallback = function (name, callback) { return native('setMessageCallback', name, callback); };
    app.removeMessageCallback = function (name) { return native('removeMessageCallback', name); };
    app.startListenPNThread = function () { return native('startListenPNThread'); };
    app.closeListenPNThread = function () { return native('closeListenPNThread'); };
    app.rootDefaultBrowser = function (name) { return native('rootDefaultBrowser', name); };
    app.getSoftInfo = function () { return native('getSoftInfo'); };
    app.getPrinters = function () { return native('getPrinters'); };
    // Each option goes with whether the page gave it, so that only an
    // absent one means the default.
    app.print = function (options) {
      if (options === undefined) options = {};
      if (options === null || typeof options !== 'object') return native('print');
      return native('print', options.printer !== undefined, options.printer, options.copies !== undefined,
                    options.copies, options.paperWidthMm !== undefined, options.paperWidthMm);
    };
    // With --kiosk-printing the service's frames print through the client,
    // which knows which frame asked; the engine's own print is refused then.
    if (native('kioskPrinting')) window.print = function print() { native('windowPrint'); };
  })();
})
