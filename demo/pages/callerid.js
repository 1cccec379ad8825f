// The caller-ID panel of the demo page.

// The client runs phoneCall("<number>") in this page for every incoming call,
// so it has to be a global function.
function phoneCall(number) {
  var list = document.getElementById('callerid-calls');
  if (!list) return;
  var item = document.createElement('li');
  var time = new Date().toLocaleTimeString('zh-CN', {hour12: false});
  // Text only: the number comes off the network.
  item.textContent = time + '  ' + String(number);
  list.insertBefore(item, list.firstChild);
  // A flood of calls must not grow the page without end.
  while (list.children.length > 50) list.removeChild(list.lastChild);
  document.getElementById('callerid-empty').hidden = true;
}

(function () {
  var panel = document.getElementById('callerid-panel');
  if (!panel) return;

  function add(parent, tag, text) {
    var node = document.createElement(tag);
    if (text !== undefined) node.textContent = text;
    parent.appendChild(node);
    return node;
  }

  var controls = add(panel, 'p');
  var start = add(controls, 'button', '开始监听');
  controls.appendChild(document.createTextNode(' '));
  var stop = add(controls, 'button', '停止监听');
  controls.appendChild(document.createTextNode(' '));
  var result = add(controls, 'output');

  add(panel, 'p', '来电记录：');
  add(panel, 'p', '（还没有来电）').id = 'callerid-empty';
  add(panel, 'ol').id = 'callerid-calls';

  var hint = add(panel, 'p', '在本机发送一个测试来电：');
  add(hint, 'br');
  add(hint, 'code', 'scripts/send-call 13800138000');
  add(hint, 'br');
  hint.appendChild(document.createTextNode('客户端在 UDP 53526 端口接收 "tel:" 加号码（至少 11 位）。'));

  var inClient = typeof app === 'object' && app !== null &&
                 typeof app.startListenPNThread === 'function' &&
                 typeof app.closeListenPNThread === 'function';
  if (!inClient) {
    start.disabled = stop.disabled = true;
    result.textContent = '需在 Quorvel 桌面客户端中使用';
    return;
  }

  start.addEventListener('click', function () {
    try {
      result.textContent = app.startListenPNThread() ? '已开始监听' : '无法开始监听（找不到主窗口）';
    } catch (e) {
      result.textContent = '出错：' + e;
    }
  });
  stop.addEventListener('click', function () {
    try {
      app.closeListenPNThread();
      result.textContent = '已停止监听';
    } catch (e) {
      result.textContent = '出错：' + e;
    }
  });
})();
