// Helpers shared by the benchmark scripts bench/report and bench/compare:
// the corpus groups, file lists and sizes, and printing one table.
"use strict";
const { spawnSync } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");

const top = path.resolve(__dirname, "..");

// Stops the script with a message prefixed by its name.
function failer(name) {
    return (message) => {
        console.error(`${name}: ${message}`);
        process.exit(1);
    };
}

// Every file below folder whose name matches pattern, sorted by path.
function filesBelow(folder, pattern) {
    const out = [];
    for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
        const full = path.join(folder, entry.name);
        if (entry.isDirectory()) out.push(...filesBelow(full, pattern));
        else if (pattern.test(entry.name)) out.push(full);
    }
    return out.sort();
}

const size = (file) => fs.statSync(file).size;

function number(n) {
    return n.toLocaleString("en-US");
}

// The two sets of the corpus, each with its files and their bytes.
function corpusGroups(corpus, fail) {
    const groups = [
        { name: "pages", root: path.join(corpus, "pages"), pattern: /\.html?$/i },
        { name: "assets", root: path.join(corpus, "assets"), pattern: /\.(css|js)$/i },
    ];
    for (const g of groups) {
        if (!fs.existsSync(g.root)) fail(`no corpus at ${g.root} (give --corpus)`);
        g.files = filesBelow(g.root, g.pattern);
        g.bytesIn = g.files.reduce((n, f) => n + size(f), 0);
    }
    return groups;
}

// minify's version line; installs Debian's minify first when it is missing.
function minifyVersion(fail) {
    let version = spawnSync("minify", ["--version"], { encoding: "utf8" });
    if (version.error) {
        const asRoot = process.getuid && process.getuid() !== 0 ? ["sudo"] : [];
        const run = (args) => {
            const command = [...asRoot, ...args];
            spawnSync(command[0], command.slice(1), {
                stdio: "inherit",
                env: { ...process.env, DEBIAN_FRONTEND: "noninteractive" },
            });
        };
        run(["apt-get", "update", "-qq"]);
        run(["apt-get", "install", "-y", "-qq", "--no-install-recommends", "minify"]);
        version = spawnSync("minify", ["--version"], { encoding: "utf8" });
        if (version.error) fail("minify is not installed and could not be installed with apt-get");
    }
    return version.stdout.trim();
}

// Prints rows of cells under header; the first two columns left-aligned.
function printTable(header, rows) {
    const widths = header.map((h, i) => Math.max(h.length, ...rows.map((row) => row[i].length)));
    const line = (cells) => cells.map((c, i) => (i < 2 ? c.padEnd(widths[i]) : c.padStart(widths[i]))).join("  ");
    console.log(line(header));
    for (const row of rows) console.log(line(row));
}

module.exports = { top, failer, filesBelow, size, number, corpusGroups, minifyVersion, printTable };
