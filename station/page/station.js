// The station's page: the state whole from the first message of the event stream (a
// snapshot), then each change as it comes. Reconnects by itself when the program stops
// and starts again; each connection begins with a snapshot, so the page is then what
// the program says, not what it was. Texts go in as text, never as markup.
"use strict";

const token = new URLSearchParams(location.search).get("token");
const RECORDS_SHOWN = 20;
const STATE_WORDS = {
  idle: "IDLE", searching: "SEARCHING", probing: "PROBING", running: "RUNNING",
  waiting: "WAITING", done: "DONE", error: "ERROR", interrupted: "INTERRUPTED",
};

// A path of this server, with the token when the page was given one.
function withToken(path) {
  return token ? path + (path.includes("?") ? "&" : "?") + "token=" + encodeURIComponent(token) : path;
}

function element(tag, className, text) {
  const made = document.createElement(tag);
  if (className) made.className = className;
  if (text !== undefined && text !== null) made.textContent = text;
  return made;
}

// A path's text that a narrow box breaks after a "/", not inside a name.
function pathText(target, path) {
  const pieces = path.split("/");
  target.replaceChildren();
  pieces.forEach((piece, index) => {
    target.append(document.createTextNode(piece + (index < pieces.length - 1 ? "/" : "")));
    if (index < pieces.length - 1) target.append(document.createElement("wbr"));
  });
}

function duration(seconds) {
  const whole = Math.max(0, Math.floor(seconds));
  return Math.floor(whole / 60) + ":" + String(whole % 60).padStart(2, "0");
}

const tiles = [];  // per tile: its elements and the seconds it counts from

function tileElements(index) {
  if (tiles[index]) return tiles[index];
  const root = element("article", "tile");
  root.id = "tile-" + index;
  const parts = {
    root,
    port: element("div", "port"),
    identity: element("div", "identity"),
    state: element("div", "state"),
    detail: element("div", "detail"),
    bar: element("div", "bar"),
    fill: element("div"),
    message: element("div", "message"),
    advice: element("ul", "advice"),
    remove: element("div", "remove"),
    facts: element("div", "facts"),
    boot: element("span", "boot"),
    seconds: element("span", "seconds"),
    ticking: false, base: 0, since: 0,
  };
  parts.bar.append(parts.fill);
  parts.facts.append(parts.boot, parts.seconds);
  root.append(parts.port, parts.identity, parts.state, parts.detail, parts.bar, parts.message, parts.advice,
              parts.remove, parts.facts);
  const container = document.getElementById("tiles");
  container.append(root);
  tiles[index] = parts;
  return parts;
}

function showTile(tile) {
  const parts = tileElements(tile.index);
  parts.root.dataset.state = tile.state;
  if (tile.at !== undefined) parts.root.dataset.at = tile.at;
  pathText(parts.port, tile.port || tile.name);
  const identity = [];
  if (tile.usb_serial) identity.push("serial " + tile.usb_serial);
  if (tile.port_by_id) identity.push(tile.port_by_id);
  parts.identity.textContent = identity.join(" · ");
  parts.state.textContent = STATE_WORDS[tile.state] || tile.state.toUpperCase();
  let detail = "";
  if (tile.state === "searching") detail = "Searching for a board";
  else if (tile.state === "probing") detail = "Probing " + (tile.port || "");
  else if (tile.pages > 0 && (tile.state === "running" || tile.state === "waiting"))
    detail = "Page " + tile.page + " of " + tile.pages;
  else if (tile.state === "running") detail = "Found the board";
  if (tile.state === "waiting")
    detail += ": waiting for its answer, " + Math.floor(tile.wait_seconds) + " s";
  if (tile.note && (tile.state === "running" || tile.state === "waiting")) detail += " (" + tile.note + ")";
  if (tile.state === "done" && tile.pages > 0) detail = tile.pages + " pages";
  if (tile.state === "error" && tile.pages > 0) detail = "At page " + tile.page + " of " + tile.pages;
  parts.detail.textContent = detail;
  const share = tile.pages > 0 ? Math.min(1, tile.page / tile.pages) : 0;
  parts.bar.hidden = tile.pages === 0;
  parts.fill.style.width = (100 * (tile.state === "done" ? 1 : share)).toFixed(1) + "%";
  const over = tile.state === "done" || tile.state === "error" || tile.state === "interrupted";
  parts.message.textContent = over && tile.state !== "done" ? tile.message || "" : "";
  parts.advice.replaceChildren(...(over && tile.state !== "done" ? tile.advice : []).map((line) => element("li", "", line)));
  parts.remove.textContent = tile.awaiting_removal ? "Take the board away for the next one" : "";
  parts.boot.textContent = tile.boot_software ? "Boot software " + tile.boot_software : "";
  parts.ticking = tile.ticking;
  parts.base = tile.seconds;
  parts.since = performance.now();
  parts.seconds.textContent = tile.state === "idle" ? "" : duration(tile.seconds);
}

function tick() {
  const now = performance.now();
  for (const parts of tiles) {
    if (parts && parts.ticking) parts.seconds.textContent = duration(parts.base + (now - parts.since) / 1000);
  }
}

function showTotals(totals) {
  document.getElementById("upgraded").textContent = totals.upgraded;
  document.getElementById("failed").textContent = totals.failed;
  document.getElementById("interrupted").textContent = totals.interrupted;
  document.getElementById("yield").textContent =
    totals.yield_percent === null ? "–" : totals.yield_percent.toFixed(1) + " %";
  document.getElementById("per-hour").textContent =
    totals.boards_per_hour === null ? "–" : totals.boards_per_hour.toFixed(1);
  document.getElementById("median").textContent =
    totals.median_seconds === null ? "–" : duration(totals.median_seconds);
}

function recordRow(record) {
  const row = element("tr", record.outcome === "done" ? "done" : record.outcome === "interrupted" ? "" : "failed");
  row.id = "record-" + record.number;
  const ended = record.ended ? new Date(record.ended).toLocaleTimeString() : "";
  const portCell = element("td", "port");
  pathText(portCell, record.port || "");
  const what = element("td", "what", record.message || "");
  for (const advice of record.advice || []) what.append(element("div", "advice", advice));
  row.append(element("td", "number", record.number), element("td", "time ended", ended), portCell,
             element("td", "outcome", record.outcome), element("td", "boot", record.boot_software || ""),
             element("td", "time", record.seconds === null ? "" : duration(record.seconds)), what);
  const trace = element("td", "trace");
  if (record.trace) {
    const link = element("a", "", "trace");
    link.href = withToken("records/" + record.number + "/trace");
    link.target = "_blank";
    trace.append(link);
  }
  row.append(trace);
  return row;
}

function addRecord(record) {
  const body = document.getElementById("records");
  body.prepend(recordRow(record));
  while (body.children.length > RECORDS_SHOWN) body.lastChild.remove();
}

function showSnapshot(snapshot) {
  document.getElementById("tiles").replaceChildren();
  tiles.length = 0;
  for (const tile of snapshot.tiles) if (tile) showTile(tile);
  showTotals(snapshot.totals);
  document.getElementById("records").replaceChildren(...snapshot.records.map(recordRow));
  document.body.dataset.instance = snapshot.station.instance;
}

function setLink(state, text) {
  const link = document.getElementById("link");
  link.className = "link " + state;
  link.textContent = text;
}

let source = null;
function connect() {
  source = new EventSource(withToken("events"));
  source.addEventListener("snapshot", (event) => {
    showSnapshot(JSON.parse(event.data));
    setLink("live", "live");
  });
  source.addEventListener("tile", (event) => showTile(JSON.parse(event.data)));
  source.addEventListener("totals", (event) => showTotals(JSON.parse(event.data)));
  source.addEventListener("record", (event) => addRecord(JSON.parse(event.data)));
  source.onerror = () => {
    setLink("lost", "reconnecting");
    // The browser tries again by itself unless the server refused the stream (too many
    // readers): then the page tries again itself, a little later.
    if (source.readyState === EventSource.CLOSED) {
      source.close();
      setTimeout(connect, 3000);
    }
  };
}

document.getElementById("csv").href = withToken("records.csv");
document.getElementById("jsonl").href = withToken("records.jsonl");
setInterval(tick, 250);
connect();
