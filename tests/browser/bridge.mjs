// The bridge script the native side adds to every document before the page's own scripts,
// byte for byte. The tests add it the same way, so the page talks to them as to the host.
export const bridge =
  '(function(){var seq=0,P={};window.__lvReply=function(id,ok,v){var p=P[id];if(!p)return;delete P[id];ok?p.res(v):p.rej(v)};\n' +
  'window.lv=function(m){var a=[].slice.call(arguments,1);return new Promise(function(res,rej){var id=++seq;P[id]={res:res,rej:rej};window.chrome.webview.postMessage(JSON.stringify({id:id,method:m,params:a}))})};})();';
