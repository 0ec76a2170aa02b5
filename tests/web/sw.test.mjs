// The web page's service worker (hosts/web/site/sw.js.in, as the build writes it into the
// page's folder) in a small stand-in of a browser: a cache storage, the network as a table of
// paths, and the worker's events dispatched by hand. What it keeps, what it serves from the
// cache, what it must leave to the network (the pupil API and the teacher pages), how a build
// replaces the caches of earlier builds; the manifest and the icons it keeps; and the version
// the build writes in, which follows the files.
//
// Run by CTest (tests/CMakeLists.txt) with QOR_WEB_SITE (the page's folder), QOR_CMAKE,
// QOR_SW_TEMPLATE and QOR_MAKE_SW (the template and the script that writes sw.js).
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import vm from "node:vm";

function Env(name) {
  const value = process.env[name];
  assert.ok(value, `${name} names what this test needs (set by CTest)`);
  return value;
}

const kSite = Env("QOR_WEB_SITE");
const kSource = fs.readFileSync(path.join(kSite, "sw.js"), "utf8");
const kPageFiles = ["index.html", "qor.js", "qor.wasm", "qor.data", "manifest.webmanifest", "icon-192.png", "icon-512.png"];

function VersionOf(source) {
  const m = source.match(/const kVersion = "([^"]*)";/);
  assert.ok(m, "the worker names its version");
  return m[1];
}

// ---- a stand-in of the browser ----

function UrlOf(request) {
  return typeof request === "string" ? request : request.url;
}

class Cache {
  constructor(network) {
    this.entries = new Map();
    this.network = network;
  }
  async match(request) {
    const r = this.entries.get(UrlOf(request));
    return r ? r.clone() : undefined;
  }
  async put(request, response) {
    this.entries.set(UrlOf(request), response);
  }
  // As browsers do: every response must be good, or nothing is stored.
  async addAll(requests) {
    const responses = await Promise.all(requests.map((r) => this.network(r)));
    if (responses.some((r) => !r.ok)) throw new TypeError("addAll: a request failed");
    requests.forEach((r, i) => this.entries.set(UrlOf(r), responses[i]));
  }
}

class CacheStorage {
  constructor(network) {
    this.caches = new Map();
    this.network = network;
  }
  async open(name) {
    if (!this.caches.has(name)) this.caches.set(name, new Cache(this.network));
    return this.caches.get(name);
  }
  async keys() {
    return [...this.caches.keys()];
  }
  async delete(name) {
    return this.caches.delete(name);
  }
}

// The network: a table of paths to bodies on the page's origin; `offline` makes every request
// fail as without a connection. Every request that reaches it is noted in `requests`.
class Network {
  constructor(origin) {
    this.origin = origin;
    this.bodies = new Map(kPageFiles.map((f) => [f, `body of ${f}`]));
    this.status = new Map();
    this.offline = false;
    this.requests = [];
  }
  fetch(input) {
    const request = input instanceof Request ? input : new Request(input);
    this.requests.push(request);
    if (this.offline) return Promise.reject(new TypeError("Failed to fetch"));
    const url = new URL(request.url);
    const file = url.pathname.replace(/^.*\//, "");
    if (url.origin !== this.origin || !this.bodies.has(file)) return Promise.resolve(new Response("", { status: 404 }));
    return Promise.resolve(new Response(this.bodies.get(file), { status: this.status.get(file) ?? 200 }));
  }
}

// One worker, loaded from the built sw.js, under `scope`.
class Worker {
  constructor({ scope = "https://skole.example/", source = kSource } = {}) {
    this.scope = scope;
    this.source = source;
    this.network = new Network(new URL(scope).origin);
    this.caches = new CacheStorage((r) => this.network.fetch(r));
    this.handlers = {};
    this.claimed = false;
    this.skippedWaiting = false;
    const worker = this;
    const self = {
      registration: { scope },
      clients: {
        async claim() {
          worker.claimed = true;
        },
      },
      skipWaiting() {
        worker.skippedWaiting = true;
        return Promise.resolve();
      },
      addEventListener(type, handler) {
        worker.handlers[type] = handler;
      },
    };
    const context = vm.createContext({
      self,
      caches: this.caches,
      fetch: (r) => this.network.fetch(r),
      URL,
      Request,
      Response,
      Promise,
    });
    vm.runInContext(source, context, { filename: "sw.js" });
  }
  get cacheName() {
    return `qorvana-${VersionOf(this.source)}`;
  }
  async Lifecycle(type) {
    let done = Promise.resolve();
    this.handlers[type]({
      waitUntil(p) {
        done = p;
      },
    });
    await done;
  }
  Install() {
    return this.Lifecycle("install");
  }
  Activate() {
    return this.Lifecycle("activate");
  }
  // The response the worker gives, or null when it leaves the request to the network.
  async Fetch(url, init = {}) {
    let answer = null;
    this.handlers.fetch({
      request: new Request(new URL(url, this.scope).href, init),
      respondWith(p) {
        answer = p;
      },
    });
    return answer === null ? null : await answer;
  }
  Message(data) {
    this.handlers.message({ data });
  }
  async Cached() {
    const cache = this.caches.caches.get(this.cacheName);
    return cache ? [...cache.entries.keys()].sort() : [];
  }
}

const Urls = (scope, files) => files.map((f) => new URL(f, scope).href).sort();

// ---- the worker ----

test("the build wrote a version into the worker", () => {
  assert.match(VersionOf(kSource), /^[0-9a-f]{16}$/);
});

test("installing keeps exactly the page's files, revalidated with the server, in this build's cache", async () => {
  const w = new Worker();
  await w.Install();
  assert.deepEqual(await w.caches.keys(), [w.cacheName]);
  assert.deepEqual(await w.Cached(), Urls(w.scope, kPageFiles));
  assert.deepEqual(w.network.requests.map((r) => r.cache), kPageFiles.map(() => "no-cache"));
});

test("an install that cannot fetch every file fails and keeps none of them", async () => {
  const w = new Worker();
  w.network.status.set("qor.data", 503);
  await assert.rejects(w.Install());
  assert.deepEqual(await w.Cached(), []);
});

test("the page's files and the page at the app's address are served from the cache, offline too", async () => {
  const w = new Worker();
  await w.Install();
  w.network.offline = true;
  const before = w.network.requests.length;
  for (const f of kPageFiles) assert.equal(await (await w.Fetch(f)).text(), `body of ${f}`, f);
  for (const page of ["./", "/?elev=walker", "/index.html?x=1"])
    assert.equal(await (await w.Fetch(page)).text(), "body of index.html", page);
  assert.equal(w.network.requests.length, before, "nothing went to the network");
});

test("the pupil API, the teacher pages and every other request are left to the network untouched", async () => {
  const w = new Worker();
  await w.Install();
  const cases = [
    ["/api/v1/sessions", { method: "POST", body: "{}" }],
    ["/api/v1/join", { method: "POST", body: "{}" }],
    ["/api/v1/quiz-sets?story_id=0&have_version=0", {}],
    ["/api/v1/diagnostics", { method: "POST", body: "[]" }],
    ["/login", {}],
    ["/login", { method: "POST", body: "user=a" }],
    ["/klasser", {}],
    ["/klasser/7", {}],
    ["/qor.wasm.map", {}],
    ["/favicon.ico", {}],
    ["/index.html", { method: "POST", body: "x" }],
    ["/qor.data", { method: "HEAD" }],
    ["https://andet.example/qor.js", {}],
    ["https://andet.example/", {}],
  ];
  const before = w.network.requests.length;
  for (const [url, init] of cases) assert.equal(await w.Fetch(url, init), null, `${init.method ?? "GET"} ${url}`);
  assert.equal(w.network.requests.length, before, "the worker made no request of its own");
  assert.deepEqual(await w.Cached(), Urls(w.scope, kPageFiles), "and kept nothing more");
});

test("under a sub-folder the worker keeps that folder's files and leaves the rest of the site alone", async () => {
  const w = new Worker({ scope: "https://skole.example/qor/" });
  await w.Install();
  assert.deepEqual(await w.Cached(), Urls(w.scope, kPageFiles));
  assert.equal(await (await w.Fetch("https://skole.example/qor/")).text(), "body of index.html");
  assert.equal(await (await w.Fetch("https://skole.example/qor/qor.js")).text(), "body of qor.js");
  for (const url of ["https://skole.example/", "https://skole.example/qor.js", "https://skole.example/qorx/qor.js"])
    assert.equal(await w.Fetch(url), null, url);
});

test("a file missing from the cache is fetched and kept; a failed answer is passed on and not kept", async () => {
  const w = new Worker();
  await w.Install();
  const cache = await w.caches.open(w.cacheName);
  const data = new URL("qor.data", w.scope).href;
  const wasm = new URL("qor.wasm", w.scope).href;
  cache.entries.delete(data);
  cache.entries.delete(wasm);
  const before = w.network.requests.length;

  assert.equal(await (await w.Fetch("qor.data")).text(), "body of qor.data");
  assert.equal(w.network.requests.length, before + 1);
  assert.ok(cache.entries.has(data));
  await w.Fetch("qor.data");
  assert.equal(w.network.requests.length, before + 1, "the second time from the cache");

  w.network.status.set("qor.wasm", 500);
  assert.equal((await w.Fetch("qor.wasm")).status, 500);
  assert.ok(!cache.entries.has(wasm));
});

test("activating deletes the caches of earlier builds and leaves other caches alone", async () => {
  const w = new Worker();
  for (const name of ["qorvana-0123456789abcdef", "qorvana-old", "andet-program"]) await w.caches.open(name);
  await w.Install();
  await w.Activate();
  assert.deepEqual((await w.caches.keys()).sort(), ["andet-program", w.cacheName].sort());
  assert.ok(w.claimed, "the open pages are taken over");
});

test("a new build takes over at once only when a page asks it to", () => {
  const w = new Worker();
  w.Message("hello");
  w.Message({ type: "skip-waiting" });
  assert.ok(!w.skippedWaiting);
  w.Message("skip-waiting");
  assert.ok(w.skippedWaiting);
});

// ---- the manifest and the icons ----

function PngSize(file) {
  const bytes = fs.readFileSync(file);
  assert.equal(bytes.toString("latin1", 1, 4), "PNG", `${file} is a PNG`);
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

test("the manifest installs Qorvana standalone and upright, with icons the worker keeps", () => {
  const m = JSON.parse(fs.readFileSync(path.join(kSite, "manifest.webmanifest"), "utf8"));
  assert.equal(m.name, "Qorvana");
  assert.ok(m.short_name && m.short_name.length <= 12, "a short name that fits under a launcher icon");
  assert.equal(m.lang, "da");
  assert.equal(m.start_url, "./");
  assert.equal(m.display, "standalone");
  assert.equal(m.orientation, "portrait");
  for (const key of ["theme_color", "background_color"]) assert.match(m[key], /^#[0-9A-Fa-f]{6}$/, key);
  const sizes = m.icons.map((i) => i.sizes).sort();
  assert.deepEqual(sizes, ["192x192", "512x512"]);
  for (const icon of m.icons) {
    assert.equal(icon.type, "image/png");
    const [w, h] = PngSize(path.join(kSite, icon.src));
    assert.equal(`${w}x${h}`, icon.sizes, icon.src);
    assert.ok(kPageFiles.includes(icon.src), `${icon.src} is kept for offline use`);
  }
});

// ---- the version the build writes in ----

// Writes sw.js for the files now in `site` and returns its version.
function MakeWorker(site) {
  execFileSync(Env("QOR_CMAKE"), [
    `-DSITE=${site}`,
    `-DTEMPLATE=${Env("QOR_SW_TEMPLATE")}`,
    `-DFILES=${kPageFiles.join("|")}`,
    "-P",
    Env("QOR_MAKE_SW"),
  ]);
  return VersionOf(fs.readFileSync(path.join(site, "sw.js"), "utf8"));
}

test("the version follows the page's files: the same files give the same, any change a new one", () => {
  const site = fs.mkdtempSync(path.join(os.tmpdir(), "qor-sw-"));
  try {
    for (const f of kPageFiles) fs.writeFileSync(path.join(site, f), `first ${f}`);
    const first = MakeWorker(site);
    assert.match(first, /^[0-9a-f]{16}$/);
    assert.equal(MakeWorker(site), first);

    fs.writeFileSync(path.join(site, "qor.wasm"), "second qor.wasm");
    const second = MakeWorker(site);
    assert.notEqual(second, first);

    fs.writeFileSync(path.join(site, "qor.data"), "second qor.data");
    assert.notEqual(MakeWorker(site), second);

    fs.rmSync(path.join(site, "icon-512.png"));
    const missing = MakeWorker(site);
    fs.writeFileSync(path.join(site, "icon-512.png"), "");
    assert.notEqual(MakeWorker(site), missing, "an empty file is not a missing one");

    // The worker written there is the same program, with its own version.
    const w = new Worker({ source: fs.readFileSync(path.join(site, "sw.js"), "utf8") });
    assert.ok(w.handlers.install && w.handlers.fetch && w.handlers.activate);
  } finally {
    fs.rmSync(site, { recursive: true, force: true });
  }
});
