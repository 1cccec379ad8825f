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

  console.log('demo client page loaded: ' + location.href);
})();
