// Passes what a page prints with the console API to the client's log as one
// readable text per message, then lets the page's console go on as before.
// Called with a native sink that the page never sees under any name. Runs
// before any page script: every builtin it needs is bound now, so a page that
// later replaces JSON.stringify or Array.prototype.join cannot change the text.
// What the console shows besides (uncaught exceptions, rejections) comes
// from the engine's own console messages.
(function (sink) {
  var c = window.console;
  if (!c) return;
  var call = Function.prototype.call;
  var bind = function (f) { return call.bind(f); };
  var stringify = JSON.stringify, String_ = String, Error_ = Error, Node_ = window.Node;
  var toString = bind(Object.prototype.toString), hasOwn = bind(Object.prototype.hasOwnProperty);
  var join = bind(Array.prototype.join), indexOf = bind(Array.prototype.indexOf);
  var replace = bind(String.prototype.replace), split = bind(String.prototype.split);
  var sliceS = bind(String.prototype.slice), toFixed = bind(Number.prototype.toFixed);
  var apply = bind(Function.prototype.apply), parseInt_ = parseInt, parseFloat_ = parseFloat;
  var now = bind(performance.now), perf = performance;
  var Set_ = Set, setHas = bind(Set.prototype.has), setAdd = bind(Set.prototype.add);

  function list(args, from) {
    var out = [];
    for (var i = from || 0; i < args.length; i++) out[out.length] = args[i];
    return out;
  }

  function describe(v) {
    if (typeof v === 'string') return v;
    if (v === null || v === undefined || typeof v !== 'object' && typeof v !== 'function') return String_(v);
    try {
      if (typeof v === 'function') return 'function ' + (v.name || '(anonymous)') + '()';
      if (v instanceof Error_) {
        var where = split(String_(v.stack || ''), '\n')[0];
        return String_(v) + (where ? ' (' + replace(where, /^[^@]*@/, '') + ')' : '');
      }
      if (Node_ && v instanceof Node_) {
        if (v.nodeType !== 1) return v.nodeName + (v.nodeValue ? ' ' + v.nodeValue : '');
        var html = v.outerHTML;
        return html.length > 200 ? sliceS(html, 0, 200) + '…' : html;
      }
      // An object met a second time is not written again: a cycle ends there.
      var seen = new Set_();
      var text = stringify(v, function (k, x) {
        if (typeof x === 'object' && x !== null) {
          if (setHas(seen, x)) return '[Circular]';
          setAdd(seen, x);
        }
        if (typeof x === 'function') return 'function ' + (x.name || '(anonymous)') + '()';
        if (x === undefined) return 'undefined';
        return x;
      });
      if (text !== undefined) return text;
    } catch (e) {
    }
    try { return toString(v); } catch (e) { return '[object]'; }
  }

  // The console's format directives (%s %d %i %f %o %O %c) in a first string
  // argument, then the remaining arguments separated by spaces.
  function format(args) {
    var parts = [], next = 0;
    if (typeof args[0] === 'string' && indexOf(args[0], '%') >= 0) {
      next = 1;
      parts[0] = replace(args[0], /%([sdifoOc%])/g, function (m, d) {
        if (d === '%') return '%';
        if (next >= args.length) return m;
        var a = args[next++];
        if (d === 'c') return '';
        if (d === 'd' || d === 'i') return String_(parseInt_(a, 10));
        if (d === 'f') return String_(parseFloat_(a));
        return describe(a);
      });
    }
    for (var i = next; i < args.length; i++) parts[parts.length] = describe(args[i]);
    return join(parts, ' ');
  }

  function wrap(name, make) {
    var original = c[name];
    c[name] = function () {
      try {
        var text = make(list(arguments));
        if (text !== null) sink(text);
      } catch (e) {
      }
      if (typeof original === 'function') return apply(original, c, arguments);
    };
  }

  var plain = ['log', 'info', 'warn', 'error', 'debug', 'dirxml'];
  for (var i = 0; i < plain.length; i++)
    wrap(plain[i], function (a) { return a.length ? format(a) : null; });
  wrap('trace', function (a) {
    // Innermost call first; the first two entries are this wrapper.
    var frames = split(String_(new Error_().stack || ''), '\n');
    var stack = join(list(frames, 2), ' <- ');
    return 'console.trace' + (a.length ? ': ' + format(a) : '') + (stack ? ' at ' + stack : '');
  });
  wrap('assert', function (a) {
    if (a[0]) return null;
    return 'Assertion failed' + (a.length > 1 ? ': ' + format(list(a, 1)) : '');
  });
  wrap('table', function (a) { return a.length ? describe(a[0]) : null; });
  wrap('dir', function (a) { return a.length ? describe(a[0]) : null; });
  wrap('group', function (a) { return a.length ? format(a) : 'console.group'; });
  wrap('groupCollapsed', function (a) { return a.length ? format(a) : 'console.groupCollapsed'; });

  var counts = {}, timers = {};
  function label(a) { return a.length && a[0] !== undefined ? String_(a[0]) : 'default'; }
  wrap('count', function (a) {
    var l = label(a);
    counts[l] = (hasOwn(counts, l) ? counts[l] : 0) + 1;
    return l + ': ' + counts[l];
  });
  wrap('countReset', function (a) {
    var l = label(a);
    if (!hasOwn(counts, l)) return "Count for '" + l + "' does not exist";
    counts[l] = 0;
    return null;
  });
  wrap('time', function (a) {
    var l = label(a);
    if (hasOwn(timers, l)) return "Timer '" + l + "' already exists";
    timers[l] = now(perf);
    return null;
  });
  function elapsed(l) { return l + ': ' + toFixed(now(perf) - timers[l], 3) + 'ms'; }
  wrap('timeLog', function (a) {
    var l = label(a);
    if (!hasOwn(timers, l)) return "Timer '" + l + "' does not exist";
    return elapsed(l) + (a.length > 1 ? ' ' + format(list(a, 1)) : '');
  });
  wrap('timeEnd', function (a) {
    var l = label(a);
    if (!hasOwn(timers, l)) return "Timer '" + l + "' does not exist";
    var text = elapsed(l);
    delete timers[l];
    return text;
  });
})
