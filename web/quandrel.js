// The caller's terminal: an 80 x 25 PC screen on xterm.js, wired to the door over a
// WebSocket. The door speaks UTF-8 to this page (its line has charset=utf8); the
// page sends the keys as a terminal sends them, Enter as CR. The door's address is
// the server the page came from, or ?door=ws://HOST:PORT/ when the page is served
// from elsewhere.
(function () {
  'use strict';

  // The PC's sixteen colours, in the order of the ANSI colour numbers.
  const pcColours = {
    background: '#000000', foreground: '#aaaaaa', cursor: '#aaaaaa', cursorAccent: '#000000',
    black: '#000000', red: '#aa0000', green: '#00aa00', yellow: '#aa5500',
    blue: '#0000aa', magenta: '#aa00aa', cyan: '#00aaaa', white: '#aaaaaa',
    brightBlack: '#555555', brightRed: '#ff5555', brightGreen: '#55ff55', brightYellow: '#ffff55',
    brightBlue: '#5555ff', brightMagenta: '#ff55ff', brightCyan: '#55ffff', brightWhite: '#ffffff',
  };

  const term = new Terminal({
    cols: 80,
    rows: 25,
    scrollback: 0,
    theme: pcColours,
    // Fonts whose box characters fill the cell, so that lines join; the terminal
    // draws the box and block characters itself where it can.
    fontFamily: '"DejaVu Sans Mono", "Liberation Mono", "Cascadia Mono", Consolas, Menlo, monospace',
    fontSize: 18,
    lineHeight: 1.0,
    letterSpacing: 0,
    customGlyphs: true,
    // A PC shows bold as the bright colour, in the same weight.
    drawBoldTextInBrightColors: true,
    fontWeightBold: 'normal',
    cursorBlink: true,
    cursorStyle: 'underline',
  });
  term.open(document.getElementById('terminal'));

  const callState = document.getElementById('call-state');
  const callAgain = document.getElementById('call-again');
  const encoder = new TextEncoder();
  let socket = null;

  function doorAddress() {
    const given = new URLSearchParams(window.location.search).get('door');
    if (given) return given;
    const scheme = window.location.protocol === 'https:' ? 'wss:' : 'ws:';
    return scheme + '//' + window.location.host + '/';
  }

  function show(state, text) {
    window.quandrel.state = state;
    callState.textContent = text;
    callAgain.hidden = state !== 'ended';
  }

  function call() {
    term.reset();
    show('calling', 'Calling the door...');
    socket = new WebSocket(doorAddress());
    socket.binaryType = 'arraybuffer';
    socket.onopen = function () {
      show('connected', 'Connected.');
      term.focus();
    };
    socket.onmessage = function (event) {
      if (typeof event.data === 'string') term.write(event.data);
      else term.write(new Uint8Array(event.data));
    };
    socket.onclose = function () {
      socket = null;
      term.write('\r\n\x1b[0m\x1b[1;37m*** The call has ended. ***\x1b[0m');
      show('ended', 'The call has ended.');
      callAgain.focus();
    };
  }

  term.onData(function (keys) {
    // Enter arrives as CR already; the rest as the terminal's own sequences.
    if (socket !== null && socket.readyState === WebSocket.OPEN) socket.send(encoder.encode(keys));
  });
  callAgain.addEventListener('click', call);

  window.quandrel = { term: term, state: 'calling', call: call };
  call();
})();
