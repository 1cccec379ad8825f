// The demo service's client page: shows what the desktop client offers it.
(function () {
  var params = new URLSearchParams(location.search);
  document.getElementById('version').textContent = params.get('version') ? '客户端版本 ' + params.get('version') : '';
  var kind = document.getElementById('client-kind');
  var inClient = typeof app === 'object' && app && typeof app.getSoftInfo === 'function';
  if (!inClient) {
    kind.textContent = '在普通浏览器中打开（没有客户端功能）';
    return;
  }
  kind.textContent = '已在 Quorvel 桌面客户端中打开';

  // "key:value key:value ..." from the client.
  var info = document.getElementById('soft-info');
  app.getSoftInfo().split(' ').forEach(function (pair) {
    var colon = pair.indexOf(':');
    var dt = document.createElement('dt');
    var dd = document.createElement('dd');
    dt.textContent = pair.slice(0, colon);
    dd.textContent = pair.slice(colon + 1);
    info.appendChild(dt);
    info.appendChild(dd);
  });

  document.getElementById('open-site').addEventListener('click', function (e) {
    e.preventDefault();
    var opened = app.rootDefaultBrowser('https://www.example.com/');
    document.getElementById('open-result').textContent = opened ? '已打开' : '无法打开';
  });

  app.setMessageCallback('binding_test', function (name, args) {
    document.getElementById('binding-reply').textContent = args[0];
    return true;
  });
  document.getElementById('binding-send').addEventListener('click', function () {
    app.sendMessage('binding_test', [document.getElementById('binding-text').value]);
  });

  // Printing: the receipt silently to the chosen printer, the page through
  // the system's dialog.
  var printer = document.getElementById('printer');
  var printResult = document.getElementById('print-result');
  try {
    app.getPrinters().forEach(function (p) {
      var option = document.createElement('option');
      option.value = p.name;
      option.textContent = p.name + (p.description ? '（' + p.description + '）' : '') + (p.state === 'stopped' ? ' · 已停止' : '');
      option.selected = p.isDefault;
      printer.appendChild(option);
    });
  } catch (e) {
    printResult.textContent = '无法列出打印机';
  }
  app.setMessageCallback('app.print', function (name, args) {
    document.body.classList.remove('ticket');
    printResult.textContent = args[1] === 'queued' ? '已送到打印机' : '打印失败：' + args[2];
    return true;
  });
  document.getElementById('print-ticket').addEventListener('click', function () {
    document.body.classList.add('ticket');
    try {
      var options = {paperWidthMm: 80};
      if (printer.value) options.printer = printer.value;
      app.print(options);
      printResult.textContent = '正在打印……';
    } catch (e) {
      document.body.classList.remove('ticket');
      printResult.textContent = '打印失败：' + e.message;
    }
  });
  document.getElementById('print-page').addEventListener('click', function () {
    window.print();
  });

  console.log('demo client page loaded: ' + location.href);
})();
