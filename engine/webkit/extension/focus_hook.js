// Reports every move of keyboard focus: whether an element has it and whether
// it takes typing; no element when focus leaves the document's nodes. Runs
// in a script world of its own.
(function (report) {
  function editable(node) {
    if (!node || node.nodeType !== 1) return false;
    if (node.isContentEditable) return true;
    var tag = node.tagName;
    if (tag === 'TEXTAREA') return !node.disabled && !node.readOnly;
    if (tag !== 'INPUT') return false;
    var type = (node.getAttribute('type') || 'text').toLowerCase();
    var typing = ['text', 'search', 'url', 'tel', 'email', 'password', 'number', 'date',
                  'datetime-local', 'month', 'time', 'week'];
    return typing.indexOf(type) >= 0 && !node.disabled && !node.readOnly;
  }
  document.addEventListener('focusin', function (e) {
    report(true, editable(e.target));
  }, true);
  document.addEventListener('focusout', function (e) {
    if (!e.relatedTarget) report(false, false);
  }, true);
})
