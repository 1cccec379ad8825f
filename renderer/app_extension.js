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
    // The engine prints a page's main document only: a frame below it is
    // printed from a copy of its document as it stands, shown without
    // scripts. So what scripts drew and what the user typed is written into
    // the copy, and what stands in for scripts is left out.
    function frameDocument() {
      if (window === window.top) return undefined;
      var live = document.documentElement, copy = live.cloneNode(true);
      var selector = 'canvas, input, textarea, option';
      var from = live.querySelectorAll(selector), to = copy.querySelectorAll(selector);
      for (var i = 0; i < from.length && i < to.length; i++) {
        var a = from[i], b = to[i];
        if (a.localName === 'canvas') {
          try {
            var image = document.createElement('img');
            for (var j = 0; j < a.attributes.length; j++) image.setAttribute(a.attributes[j].name, a.attributes[j].value);
            image.width = a.width;
            image.height = a.height;
            image.src = a.toDataURL();
            b.parentNode.replaceChild(image, b);
          } catch (e) { /* a canvas with another site's pictures stays blank */ }
        } else if (a.localName === 'textarea') {
          b.textContent = a.value;
        } else if (a.localName === 'option') {
          if (a.selected) b.setAttribute('selected', ''); else b.removeAttribute('selected');
        } else if (a.type === 'checkbox' || a.type === 'radio') {
          if (a.checked) b.setAttribute('checked', ''); else b.removeAttribute('checked');
        } else if (a.type !== 'file' && a.type !== 'password') {
          b.setAttribute('value', a.value);
        }
      }
      var gone = copy.querySelectorAll('script, noscript, meta[http-equiv], meta[charset]');
      for (var k = 0; k < gone.length; k++) gone[k].parentNode.removeChild(gone[k]);
      return (document.doctype ? '<!DOCTYPE ' + document.doctype.name + '>' : '') + copy.outerHTML;
    }
    // Each option goes with whether the page gave it, so that only an
    // absent one means the default.
    app.print = function (options) {
      if (options === undefined) options = {};
      if (options === null || typeof options !== 'object') return native('print');
      return native('print', options.printer !== undefined, options.printer, options.copies !== undefined,
                    options.copies, options.paperWidthMm !== undefined, options.paperWidthMm, frameDocument(),
                    document.baseURI);
    };
    // With --kiosk-printing the service's frames print through the client,
    // which knows which frame asked; the engine's own print is refused then.
    if (native('kioskPrinting')) {
      window.print = function print() { native('windowPrint', frameDocument(), document.baseURI); };
    }
  })();
})
