// The page: takes XQF files (picked, dropped, or a folder), has the worker
// convert them with the core, and lists each document with its texts, its
// hints, Copy, Download and a board. Download all zips every document.
'use strict';

(function () {
  var SHOWN_BYTES = 64 * 1024;  // longer documents are shown cut
  var LARGE_FILE = 1 << 20;     // from this size a file shows its progress
  // A single file's board opens by itself up to this document size; reading
  // a larger game for the board is left to the user's click.
  var AUTO_BOARD_BYTES = 2 << 20;
  var ENCODINGS = { gbk: { codePage: 936, label: 'GBK' }, big5: { codePage: 950, label: 'BIG5' } };

  var stats = window.pelorinStats = { readyAt: null, listedAt: null, conversions: [] };
  // Started in the page's head by core-worker.js.
  var worker = PELORIN_WORKER;
  stats.workerCreatedAt = worker.createdAt;
  var pending = {};
  var nextId = 1;
  var entries = [];
  var results = document.getElementById('results');
  var globalEncoding = document.getElementById('encoding');
  var status = document.getElementById('status');
  var downloadAll = document.getElementById('download-all');
  var clearAll = document.getElementById('clear');
  document.body.dataset.pending = '0';
  document.body.dataset.ready = 'false';

  worker.onmessage = function (event) {
    var message = event.data;
    if (message.ready) {
      stats.readyAt = event.receivedAt || performance.now();
      stats.workerReadyMs = message.readyMs;
      document.body.dataset.ready = 'true';
      return;
    }
    var job = pending[message.id];
    if (!job) return;
    if (message.progress !== undefined) {
      job.entry.state.textContent = 'Converting… ' + megabytes(message.progress) + ' written';
      return;
    }
    delete pending[message.id];
    job.done(message);
  };
  worker.early.forEach(function (event) { worker.onmessage(event); });
  worker.early = [];
  worker.onerror = function (event) {
    status.textContent = 'The converter could not start: ' + (event.message || 'unknown error');
  };

  function megabytes(n) {
    return n >= 1 << 20 ? (n / (1 << 20)).toFixed(1) + ' MiB' : Math.ceil(n / 1024) + ' KiB';
  }

  function el(name, attrs, parent, text) {
    var node = document.createElement(name);
    Object.keys(attrs || {}).forEach(function (k) {
      if (k === 'hidden') node.hidden = attrs[k];
      else node.setAttribute(k, attrs[k]);
    });
    if (text !== undefined) node.textContent = text;
    if (parent) parent.appendChild(node);
    return node;
  }

  function baseName(name) {
    return name.replace(/\.xqf$/i, '');
  }

  function encodingOf(entry) {
    return entry.encoding || globalEncoding.value;
  }

  function setPending(delta) {
    var count = Number(document.body.dataset.pending) + delta;
    document.body.dataset.pending = String(count);
    if (count === 0) {
      stats.listedAt = performance.now();
      var done = entries.filter(function (e) { return e.output; }).length;
      status.textContent = done + (done === 1 ? ' file' : ' files') + ' converted.';
    } else {
      status.textContent = 'Converting ' + count + (count === 1 ? ' file…' : ' files…');
    }
    updateAll();
  }

  function updateAll() {
    var documents = entries.filter(function (e) { return e.summary; }).length;
    downloadAll.hidden = documents < 2;
    clearAll.hidden = entries.length === 0;
  }

  // Converts `entry` in its encoding and shows the result.
  function convert(entry) {
    var id = nextId++;
    var encoding = encodingOf(entry);
    var started = performance.now();
    entry.job = id;
    entry.state.textContent = entry.bytes.byteLength >= LARGE_FILE ? 'Converting…' : '';
    entry.node.setAttribute('aria-busy', 'true');
    setPending(1);
    pending[id] = {
      entry: entry,
      done: function (message) {
        stats.conversions.push({ name: entry.name, bytes: entry.bytes.byteLength,
                                 convertMs: message.convertMs,
                                 roundTripMs: performance.now() - started });
        if (entry.job === id) {
          entry.output = new Uint8Array(message.output);
          entry.summary = message.summary;
          entry.status = message.status;
          entry.shownEncoding = encoding;
          render(entry);
        }
        setPending(-1);
      },
    };
    var copy = entry.bytes.slice(0);
    worker.postMessage({ id: id, bytes: copy, codePage: ENCODINGS[encoding].codePage,
                         encoding: encoding }, [copy]);
  }

  function addFile(file, path) {
    var entry = { name: file.name, path: path || file.name, encoding: null };
    entry.node = el('article', { class: 'file', 'aria-label': entry.name }, results);
    var head = el('div', { class: 'file-head' }, entry.node);
    el('h2', {}, head, entry.path);
    entry.state = el('span', { class: 'state' }, head);
    entry.body = el('div', { class: 'file-body' }, entry.node);
    entries.push(entry);
    // Counted as pending from here, so that the page is never idle between
    // reading a file and converting it.
    setPending(1);
    var read = file.arrayBuffer().then(function (buffer) {
      entry.bytes = buffer;
      convert(entry);
    }, function () {
      entry.state.textContent = '';
      el('p', { class: 'error', role: 'alert' }, entry.body, 'The file could not be read.');
    });
    return read.then(function () { setPending(-1); });
  }

  function addFiles(list) {
    if (list.length === 0) return;
    status.textContent = 'Reading ' + list.length + (list.length === 1 ? ' file…' : ' files…');
    list.forEach(function (item) { addFile(item.file, item.path); });
  }

  function fromFileList(fileList, onlyXqf) {
    return Array.prototype.filter.call(fileList, function (f) {
      return !onlyXqf || /\.xqf$/i.test(f.name);
    }).map(function (f) {
      return { file: f, path: f.webkitRelativePath || f.name };
    });
  }

  // ---- One file's view ----

  function render(entry) {
    var body = entry.body;
    var encoding = entry.shownEncoding;
    body.textContent = '';
    entry.node.removeAttribute('aria-busy');
    entry.state.textContent = '';
    var controls = el('div', { class: 'file-controls' }, body);
    var label = el('label', {}, controls, 'Encoding ');
    var select = el('select', { 'aria-label': 'Encoding of ' + entry.name }, label);
    Object.keys(ENCODINGS).forEach(function (key) {
      var option = el('option', { value: key }, select, ENCODINGS[key].label);
      if (key === encoding) option.selected = true;
    });
    select.addEventListener('change', function () {
      entry.encoding = select.value;
      convert(entry);
    });

    if (!entry.summary) {
      // Not a document: the program's own message, shown as an error.
      var text = PelorinDocument.decode(entry.output, encoding).replace(/\s+$/, '');
      el('p', { class: 'error', role: 'alert' }, body,
         text || 'The converter wrote nothing for this file.');
      return;
    }
    var copy = el('button', { type: 'button' }, controls, 'Copy');
    var download = el('button', { type: 'button' }, controls, 'Download');
    var done = el('span', { class: 'done', 'aria-live': 'polite' }, controls);
    copy.addEventListener('click', function () { copyText(entry, done); });
    download.addEventListener('click', function () {
      save(new Blob([entry.output], { type: 'text/plain' }), baseName(entry.name) + '.txt');
    });

    var s = entry.summary;
    var facts = el('dl', { class: 'facts' }, body);
    [['Title', s.title], ['Event', s.event], ['Date', s.date], ['Place', s.place],
     ['Red', s.red], ['Black', s.black], ['Result', s.result]].forEach(function (pair) {
      if (pair[0] === 'Place' && !pair[1]) return;
      el('dt', {}, facts, pair[0]);
      el('dd', {}, facts, pair[1] || '—');
    });

    if (s.hints.length > 0) {
      var hints = el('ul', { class: 'hints', 'aria-label': 'Hints' }, body);
      s.hints.forEach(function (hint) {
        var item = el('li', { 'data-hint': hint.kind }, hints, hint.message);
        if (hint.kind === 'encoding') {
          var use = el('button', { type: 'button' }, item, 'Use ' + ENCODINGS[hint.other].label);
          use.addEventListener('click', function () {
            entry.encoding = hint.other;
            convert(entry);
          });
        }
      });
    }

    // The board is built when it is first opened; a single file's at once.
    var boardBox = el('details', { class: 'board-box' }, body);
    el('summary', {}, boardBox, 'Board');
    var buildBoard = function () {
      if (!boardBox.open || boardBox.dataset.built) return;
      boardBox.dataset.built = 'true';
      var game = PelorinDocument.readGame(entry.output, encoding);
      new PelorinBoard.Board(boardBox, game, entry.name);
    };
    boardBox.addEventListener('toggle', function () {
      if (!boardBox.open || boardBox.dataset.built || entry.output.length <= AUTO_BOARD_BYTES) {
        buildBoard();
        return;
      }
      // A large game takes a moment to read: say so before the page waits.
      var note = el('p', { class: 'note' }, boardBox, 'Reading the game…');
      setTimeout(function () {
        note.remove();
        buildBoard();
      }, 50);
    });

    var docBox = el('details', { class: 'document', open: '' }, body);
    el('summary', {}, docBox, 'Document (' + megabytes(entry.output.length) + ')');
    var shown = entry.output;
    if (shown.length > SHOWN_BYTES) {
      var cut = shown.lastIndexOf(0x0a, SHOWN_BYTES);
      shown = shown.subarray(0, cut > 0 ? cut + 1 : SHOWN_BYTES);
    }
    el('pre', { tabindex: '0', 'aria-label': 'Document of ' + entry.name }, docBox,
       PelorinDocument.decode(shown, encoding));
    if (shown.length < entry.output.length) {
      el('p', { class: 'note' }, docBox, 'Shown: the first ' + megabytes(shown.length) + ' of ' +
         megabytes(entry.output.length) + '. Copy and Download take the whole document.');
    }
    if (entries.length === 1 && entry.output.length <= AUTO_BOARD_BYTES) {
      boardBox.open = true;
      buildBoard();
    }
  }

  function copyText(entry, done) {
    var text = PelorinDocument.decode(entry.output, entry.shownEncoding);
    var fallback = function () {
      var area = el('textarea', { class: 'offscreen' }, document.body);
      area.value = text;
      area.select();
      var ok = document.execCommand('copy');
      area.remove();
      return ok;
    };
    var report = function (ok) { done.textContent = ok ? 'Copied.' : 'Could not copy.'; };
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(text).then(function () { report(true); },
                                              function () { report(fallback()); });
    } else {
      report(fallback());
    }
  }

  function save(blob, name) {
    var a = el('a', { href: URL.createObjectURL(blob), download: name }, document.body);
    a.click();
    setTimeout(function () { URL.revokeObjectURL(a.href); a.remove(); }, 1000);
  }

  // ---- Page controls ----

  downloadAll.addEventListener('click', function () {
    var files = {};
    entries.forEach(function (entry) {
      if (!entry.summary) return;
      var name = baseName(entry.name) + '.txt';
      for (var n = 2; files[name]; n++) name = baseName(entry.name) + ' (' + n + ').txt';
      files[name] = [entry.output, { level: 6 }];
    });
    save(new Blob([fflate.zipSync(files)], { type: 'application/zip' }), 'pelorin-documents.zip');
  });

  clearAll.addEventListener('click', function () {
    entries = [];
    results.textContent = '';
    status.textContent = '';
    updateAll();
  });

  globalEncoding.addEventListener('change', function () {
    entries.forEach(function (entry) {
      if (!entry.encoding && entry.bytes) convert(entry);
    });
  });

  document.getElementById('files').addEventListener('change', function (event) {
    addFiles(fromFileList(event.target.files, false));
    event.target.value = '';
  });
  document.getElementById('folder').addEventListener('change', function (event) {
    addFiles(fromFileList(event.target.files, true));
    event.target.value = '';
  });

  // Dropped files are taken as they are; dropped folders give their .xqf
  // files, read recursively.
  function readEntry(entry, path, out) {
    if (entry.isFile) {
      return new Promise(function (resolve) {
        entry.file(function (file) {
          if (path === '' || /\.xqf$/i.test(file.name)) out.push({ file: file, path: path + file.name });
          resolve();
        }, function () { resolve(); });
      });
    }
    var reader = entry.createReader();
    return new Promise(function (resolve) {
      var all = [];
      var next = function () {
        reader.readEntries(function (batch) {
          if (batch.length === 0) {
            all.sort(function (a, b) { return a.name < b.name ? -1 : 1; });
            Promise.all(all.map(function (e) { return readEntry(e, path + entry.name + '/', out); }))
                .then(resolve);
            return;
          }
          all = all.concat(Array.prototype.slice.call(batch));
          next();
        }, function () { resolve(); });
      };
      next();
    });
  }

  var drop = document.getElementById('drop');
  ['dragenter', 'dragover'].forEach(function (type) {
    document.addEventListener(type, function (event) {
      event.preventDefault();
      drop.classList.add('over');
    });
  });
  document.addEventListener('dragleave', function (event) {
    if (!event.relatedTarget) drop.classList.remove('over');
  });
  document.addEventListener('drop', function (event) {
    event.preventDefault();
    drop.classList.remove('over');
    var items = event.dataTransfer.items;
    var fileEntries = [];
    if (items) {
      for (var i = 0; i < items.length; i++) {
        var e = items[i].webkitGetAsEntry && items[i].webkitGetAsEntry();
        if (e) fileEntries.push(e);
      }
    }
    if (fileEntries.length === 0) {
      addFiles(fromFileList(event.dataTransfer.files, false));
      return;
    }
    var out = [];
    Promise.all(fileEntries.map(function (e) {
      return e.isFile ? new Promise(function (resolve) {
        e.file(function (file) { out.push({ file: file, path: file.name }); resolve(); },
               function () { resolve(); });
      }) : readEntry(e, '', out);
    })).then(function () { addFiles(out); });
  });
})();
