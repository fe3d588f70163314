#!/usr/bin/python3
"""The station's page in a real browser (headless Chromium through Selenium) while
quillon-flash serves a gang of four simulated devices on pseudo-terminals: one good, one
that stops answering at page 5, one on an echoing line, one that answers "N". The tiles go
through their states and end right, the totals are right, the CSV and the JSON lines are
the station's log (--log), and after the program is stopped and started again on the same
address with the same log the page reconnects by itself and shows the earlier records. Every wait is for an event, with a generous deadline.

    station_page.py --bin BUILD/bin [--screenshots FOLDER]

Exits 77 (skipped) when Chromium, its driver or Selenium is missing."""

import argparse
import csv
import io
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

SKIP = 77
PATIENCE = 120  # seconds: only a failing run waits this long

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
except ImportError:
    print("skipped: python3-selenium is not installed")
    sys.exit(SKIP)
CHROMIUM = shutil.which("chromium")
DRIVER = shutil.which("chromedriver")
if not CHROMIUM or not DRIVER:
    print("skipped: chromium or chromedriver is not installed")
    sys.exit(SKIP)


def wait_for(condition, what, limit=PATIENCE):
    deadline = time.monotonic() + limit
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("waited in vain for " + what)
        time.sleep(0.05)


def check(condition, message):
    if not condition:
        raise AssertionError(message)


class Program:
    """A program in the background, its output in files of the folder."""

    def __init__(self, folder, name, arguments):
        self.out_path = os.path.join(folder, name + ".out")
        self.err_path = os.path.join(folder, name + ".err")
        with open(self.out_path, "wb") as out, open(self.err_path, "wb") as err:
            self.process = subprocess.Popen(arguments, stdout=out, stderr=err, stdin=subprocess.DEVNULL)

    def out(self):
        with open(self.out_path, encoding="utf-8", errors="replace") as text:
            return text.read()

    def err(self):
        with open(self.err_path, encoding="utf-8", errors="replace") as text:
            return text.read()

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(PATIENCE)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        return self.process.returncode


def fetch(url):
    with urllib.request.urlopen(url, timeout=PATIENCE) as answer:
        return answer.read().decode("utf-8")


# Each tile's states as they change, from the first one shown: a MutationObserver, so
# that a state shown for a moment is seen too.
OBSERVE = """
window.__states = window.__states || {};
const note = (tile) => {
  const seen = (window.__states[tile.id] = window.__states[tile.id] || []);
  const state = tile.dataset.state + (tile.dataset.removal ? "" : "");
  if (state && seen[seen.length - 1] !== state) seen.push(state);
};
document.querySelectorAll(".tile").forEach(note);
new MutationObserver((changes) => {
  for (const change of changes) {
    if (change.type === "attributes" && change.target.classList.contains("tile")) note(change.target);
    for (const added of change.addedNodes || []) if (added.classList && added.classList.contains("tile")) note(added);
  }
}).observe(document.getElementById("tiles"), {subtree: true, childList: true, attributes: true,
                                              attributeFilter: ["data-state"]});
"""

TILES = """
return Array.from(document.querySelectorAll('.tile')).map((tile) => ({
  id: tile.id, state: tile.dataset.state, port: tile.querySelector('.port').textContent,
  detail: tile.querySelector('.detail').textContent, message: tile.querySelector('.message').textContent,
  advice: Array.from(tile.querySelectorAll('.advice li')).map((li) => li.textContent),
  boot: tile.querySelector('.boot').textContent, remove: tile.querySelector('.remove').textContent}));
"""


def cell(value):
    """A record's value as the CSV writes it."""
    if value is None:
        return ""
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, list):
        return "\n".join(cell(item) for item in value)
    if isinstance(value, (int, float)):
        return json.dumps(value)
    return value


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--screenshots", help="also save the page's pictures in this folder")
    options = parser.parse_args()
    binary = lambda name: os.path.join(options.bin, name)

    folder = tempfile.mkdtemp(prefix="qs")  # short: the tiles show the ports' paths
    programs = []
    driver = None
    try:
        image = os.path.join(folder, "firmware.hex")
        with open(image, "w") as hex_file:
            subprocess.run([binary("quillon-hexgen"), "--bytes", "16384", "--seed", "5"], stdout=hex_file, check=True)
        kinds = {"good": [], "mute": ["--mute-after", "4"], "echo": ["--echo"], "refuses": ["--reply", "N"]}
        links = {kind: os.path.join(folder, kind) for kind in kinds}
        log = os.path.join(folder, "station.jsonl")
        arguments = [binary("quillon-flash"), "--repeat", "--gang", "--json", "--timeout", "5",
                     "--trace", os.path.join(folder, "wire.log"), "--log", log]
        for kind in kinds:
            arguments += ["--port", links[kind]]

        def start_flash(serve, name):
            flash = Program(folder, name, arguments + ["--serve", serve, image])
            programs.append(flash)
            found = wait_for(lambda: re.search(r"the station's page: (http://127\.0\.0\.1:(\d+)/)\n", flash.err()),
                             "the page's address")
            return flash, found.group(1), found.group(2)

        flash, url, port = start_flash("127.0.0.1:0", "flash")

        chrome = webdriver.ChromeOptions()
        chrome.binary_location = CHROMIUM
        for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1920,1080",
                     "--user-data-dir=" + os.path.join(folder, "chromium")):
            chrome.add_argument(flag)
        driver = webdriver.Chrome(service=Service(DRIVER), options=chrome)
        driver.get(url)
        wait_for(lambda: len(driver.find_elements("css selector", ".tile")) == 4, "four tiles")
        driver.execute_script(OBSERVE)
        wait_for(lambda: driver.find_element("id", "link").text == "live", "the page to be live")
        # Before the devices come: every port searched.
        wait_for(lambda: {t["state"] for t in driver.execute_script(TILES)} <= {"searching", "probing"},
                 "the tiles to search")

        # The devices, on a modelled line so that each state lasts to be seen.
        for kind, faults in kinds.items():
            device = Program(folder, "device-" + kind,
                             [binary("quillon-devsim"), "--link", links[kind], "--baud", "115200"] + faults)
            programs.append(device)
        wait_for(lambda: len(flash.out().splitlines()) == 4, "four records", limit=PATIENCE)
        expected = {"good": "done", "mute": "error", "echo": "done", "refuses": "error"}
        by_port = lambda: {t["port"]: t for t in driver.execute_script(TILES)}
        wait_for(lambda: all(by_port().get(links[k], {}).get("state") == s for k, s in expected.items()),
                 "the tiles' end states: " + str(driver.execute_script(TILES)))
        tiles = by_port()
        states = driver.execute_script("return window.__states")
        ids = {t["port"]: t["id"] for t in driver.execute_script(TILES)}
        for kind, end in expected.items():
            seen = states[ids[links[kind]]]
            check(seen[0] in ("searching", "probing") and "running" in seen and seen[-1] == end,
                  kind + ": the states " + str(seen))
        check("waiting" in states[ids[links["mute"]]], "the muted device's page waited: " + str(states))
        check("page 5" in tiles[links["mute"]]["message"], "the muted device's reason: " + tiles[links["mute"]]["message"])
        check(tiles[links["mute"]]["advice"], "the muted device's advice")
        check("NOT programmed" in tiles[links["refuses"]]["message"] or "N" in tiles[links["refuses"]]["message"],
              "the refusing device's reason: " + tiles[links["refuses"]]["message"])
        for kind in kinds:
            check(tiles[links[kind]]["boot"] == "Boot software 1.07", kind + ": " + tiles[links[kind]]["boot"])
        # The results stand while the boards are on the fixture.
        wait_for(lambda: all(t["remove"] for t in driver.execute_script(TILES)), "take the board away")

        totals = {name: driver.find_element("id", name).text
                  for name in ("upgraded", "failed", "interrupted", "yield", "per-hour", "median")}
        check(totals["upgraded"] == "2" and totals["failed"] == "2" and totals["interrupted"] == "0",
              "the totals: " + str(totals))
        check(totals["yield"] == "50.0 %", "the yield: " + totals["yield"])
        check(re.fullmatch(r"\d+\.\d", totals["per-hour"]) and re.fullmatch(r"0:\d\d", totals["median"]),
              "boards per hour and the median: " + str(totals))

        # The downloads are the station's log, the CSV field for field; the log holds what
        # --json printed.
        with open(log, encoding="utf-8") as kept:
            records = [json.loads(line) for line in kept.read().splitlines()]
        check(records == [json.loads(line) for line in flash.out().splitlines()], "the log is what --json printed")
        lines = [json.loads(line) for line in fetch(url + "records.jsonl").splitlines()]
        check(lines == records, "the JSON lines are the log's records")
        rows = list(csv.DictReader(io.StringIO(fetch(url + "records.csv"), newline="")))
        check(len(rows) == len(records), "a row a record")
        for number, (row, record) in enumerate(zip(rows, records), start=1):
            check(row["record"] == str(number), "numbered")
            for field, value in record.items():
                if field != "tool_version":
                    check(row[field] == cell(value), field + ": " + repr(row[field]) + " against " + repr(value))
        # The last records, newest first, each with its trace.
        listed = driver.execute_script(
            "return Array.from(document.querySelectorAll('#records tr')).map((row) => row.id)")
        check(listed == ["record-4", "record-3", "record-2", "record-1"], "the records listed: " + str(listed))
        link = driver.find_element("css selector", "#record-1 td.trace a").get_attribute("href")
        trace = fetch(link)
        check(records[0]["port"] in trace and '"X11Y"' in trace, "record 1's trace: " + trace[:200])

        if options.screenshots:
            os.makedirs(options.screenshots, exist_ok=True)
            driver.save_screenshot(os.path.join(options.screenshots, "station-1080p.png"))
            driver.set_window_size(820, 1180)
            time.sleep(0.5)  # the picture only: nothing is asserted on it
            driver.save_screenshot(os.path.join(options.screenshots, "station-tablet.png"))
            driver.set_window_size(1920, 1080)

        # The program stops: the page says so, and when it starts again on the same
        # address the page reconnects by itself and shows the new program's state.
        before = driver.find_element("tag name", "body").get_attribute("data-instance")
        # Each row's cells but its trace link (a record carried on from the log has no trace).
        rows_text = ("return Array.from(document.querySelectorAll('#records tr')).map((row) => "
                     "Array.from(row.querySelectorAll('td:not(.trace)')).map((cell) => cell.textContent).join('|'))")
        earlier = driver.execute_script(rows_text)
        check(flash.stop() == 1, "a station with failed boards ends with status 1")
        wait_for(lambda: driver.find_element("id", "link").text == "reconnecting", "the page to notice")
        flash, again, _ = start_flash("127.0.0.1:" + port, "flash-again")
        check(again == url, "the same address")
        wait_for(lambda: driver.find_element("tag name", "body").get_attribute("data-instance") not in (before, None),
                 "the page to reconnect to the new program")
        wait_for(lambda: driver.find_element("id", "link").text == "live", "the page live again")
        # It shows the earlier records, carried on from the log, and counts them.
        wait_for(lambda: driver.execute_script(rows_text)[-4:] == earlier, "the earlier records")
        # The boards are still there: the new station upgrades them again, and the page
        # shows its records as they come, after the earlier ones.
        wait_for(lambda: len(flash.out().splitlines()) == 4, "the new program's records")
        wait_for(lambda: driver.find_element("id", "upgraded").text == "4"
                 and driver.find_element("id", "failed").text == "4"
                 and len(driver.find_elements("css selector", "#records tr")) == 8, "the totals of both")
        check(driver.find_element("css selector", "#records tr").get_attribute("id") == "record-8", "newest first")
        print("the page showed every state, the totals and the records, and came back after a restart")
        return 0
    finally:
        if driver:
            driver.quit()
        for program in reversed(programs):
            program.stop()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
