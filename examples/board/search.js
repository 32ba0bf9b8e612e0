// The search page of the demo board: loads the JSON file list of tyd -B and
// shows, as the visitor types, the files whose name or description holds
// every word of the query (any case). No outside libraries.
(function () {
  "use strict";
  var MAX_ROWS = 500;
  var script = document.currentScript;
  var listUrl = (script && script.getAttribute("data-list")) || "files.json";
  var input = document.getElementById("query");
  var status = document.getElementById("status");
  var body = document.querySelector("#results tbody");
  var files = [];

  function sizeText(bytes) {
    if (bytes < 1024) return bytes + " B";
    if (bytes < 1024 * 1024) return Math.round(bytes / 1024) + " KB";
    return (bytes / (1024 * 1024)).toFixed(1) + " MB";
  }

  // One record per file: what the search looks at, and what a row shows.
  function collect(list) {
    list.areas.forEach(function (area) {
      area.parts.forEach(function (part) {
        part.files.forEach(function (file) {
          var text = file.description.join("\n");
          files.push({
            file: file,
            area: part.name || area.name,
            haystack: (file.name + "\n" + text).toLowerCase(),
            text: text
          });
        });
      });
    });
  }

  function row(item) {
    var tr = document.createElement("tr");
    var name = document.createElement("td");
    if (item.file.url) {
      var a = document.createElement("a");
      a.href = item.file.url;
      a.textContent = item.file.name;
      name.appendChild(a);
    } else {
      name.textContent = item.file.name + (item.file.offline ? " (offline)" : "");
    }
    var area = document.createElement("td");
    area.textContent = item.area;
    var size = document.createElement("td");
    size.className = "size";
    size.textContent = item.file.offline ? "" : sizeText(item.file.size);
    var desc = document.createElement("td");
    desc.className = "desc";
    desc.textContent = item.text;
    tr.appendChild(name);
    tr.appendChild(area);
    tr.appendChild(size);
    tr.appendChild(desc);
    return tr;
  }

  function show() {
    var words = input.value.toLowerCase().split(/\s+/).filter(Boolean);
    var found = files.filter(function (item) {
      return words.every(function (w) { return item.haystack.indexOf(w) !== -1; });
    });
    var rows = document.createDocumentFragment();
    found.slice(0, MAX_ROWS).forEach(function (item) { rows.appendChild(row(item)); });
    body.replaceChildren(rows);
    status.textContent = found.length + " of " + files.length + " files" +
        (found.length > MAX_ROWS ? ", the first " + MAX_ROWS + " shown" : "");
  }

  input.addEventListener("input", show);
  fetch(listUrl)
    .then(function (response) {
      if (!response.ok) throw new Error(response.status + " " + response.statusText);
      return response.json();
    })
    .then(function (list) {
      collect(list);
      var q = new URLSearchParams(location.search).get("q");
      if (q) input.value = q;
      show();
    })
    .catch(function (error) {
      status.textContent = "The file list " + listUrl + " cannot be read: " + error.message;
    });
})();
