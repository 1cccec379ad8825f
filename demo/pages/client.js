// The demo service's client page: shows what the desktop client offers it.
(function () {
  var params = new URLSearchParams(location.search);
  document.getElementById('version').textContent = params.get('version') ? '客户端版本 ' + params.get('version') : '';
  var kind = document.getElementById('client-kind');
  if (typeof app === 'object' && app && typeof app.getSoftInfo === 'function') {
    kind.textContent = '已在 Quorvel 桌面客户端中打开';
    document.getElementById('soft-info').textContent = app.getSoftInfo();
  } else {
    kind.textContent = '在普通浏览器中打开（没有客户端功能）';
  }
  console.log('demo client page loaded: ' + location.href);
})();
