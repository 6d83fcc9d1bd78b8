// The page's side of engine/audio in a browser: the output (WebAudioDevice.h) and the
// songs' stems (WebStems.cpp).
//
// The output: one AudioContext for the page (Module.velmoraAudioContext, made here if
// the page has none; the page resumes it on the player's first tap), and an
// AudioWorklet that copies the mixer's ring from the program's shared memory to the
// speakers, 128 frames at a time, and says at which context frame it read which ring
// frame. Every animation frame the page writes the context's output timestamp beside
// it, which ties the context's time to the page's clock.
//
// The stems: fetched with their progress counted in bytes, decoded by the browser at
// the stems' rate and handed to the program as 16-bit frames.
mergeInto(LibraryManager.library, {
  $velmoraAudio: {
    node: null,
    stamping: false,
    requests: {},
    // The worklet, as source: made into a module from a Blob, so the page needs no
    // file of its own for it.
    processor: [
      "class VelmoraOutput extends AudioWorkletProcessor {",
      "  constructor(options) {",
      "    super();",
      "    const o = options.processorOptions;",
      "    this.counters = new Int32Array(o.memory, o.shared, 4);",  // written, read, starved, reportSeq
      "    this.reportValues = new Float64Array(o.memory, o.shared + 16, 2);",
      "    this.ring = new Float32Array(o.memory, o.shared + 56, o.frames * 2);",
      "    this.frames = o.frames;",
      "    this.port.onmessage = () => { this.stopped = true; };",
      "  }",
      "  process(inputs, outputs) {",
      "    if (this.stopped) return false;",
      "    const out = outputs[0];",
      "    const left = out[0], right = out.length > 1 ? out[1] : out[0];",
      "    const n = left.length;",
      "    const written = Atomics.load(this.counters, 0) >>> 0;",
      "    const read = Atomics.load(this.counters, 1) >>> 0;",
      "    const take = Math.min(n, (written - read) >>> 0);",
      "    const seq = Atomics.load(this.counters, 3);",
      "    Atomics.store(this.counters, 3, seq + 1);",
      "    this.reportValues[0] = currentFrame;",
      "    this.reportValues[1] = read;",
      "    Atomics.store(this.counters, 3, seq + 2);",
      "    if (take < n) Atomics.add(this.counters, 2, 1);",
      "    for (let i = 0; i < take; ++i) {",
      "      const at = ((read + i) % this.frames) * 2;",
      "      left[i] = this.ring[at];",
      "      right[i] = this.ring[at + 1];",
      "    }",
      "    left.fill(0, take);",
      "    if (right !== left) right.fill(0, take);",
      "    Atomics.store(this.counters, 1, (read + take) | 0);",
      "    Atomics.notify(this.counters, 1);",
      "    return true;",
      "  }",
      "}",
      "registerProcessor('velmora-output', VelmoraOutput);",
    ].join("\n"),
    context: function () {
      if (!Module["velmoraAudioContext"]) {
        var Context = typeof AudioContext !== "undefined" ? AudioContext : null;
        if (!Context) return null;
        // The stems' rate: the mixer then plays them without resampling, and the
        // browser converts once for a device of another rate.
        Module["velmoraAudioContext"] = new Context({ latencyHint: "interactive", sampleRate: 48000 });
      }
      return Module["velmoraAudioContext"];
    },
  },

  velmora_audio_open__deps: ["$velmoraAudio"],
  velmora_audio_open: function (shared, ringFrames) {
    var ctx = velmoraAudio.context();
    if (!ctx || !ctx.audioWorklet) return 0;
    // The shared block's fields, at the offsets WebAudioDevice.h fixes.
    var counters = new Int32Array(wasmMemory.buffer, shared, 4);
    var stampSeq = new Int32Array(wasmMemory.buffer, shared + 32, 1);
    var stampValues = new Float64Array(wasmMemory.buffer, shared + 40, 2);
    // For the page and its tests: how the output fares.
    Module["velmoraAudioStats"] = function () {
      return {
        state: ctx.state,
        sampleRate: ctx.sampleRate,
        outputLatency: ctx.outputLatency,
        contextTime: ctx.currentTime,
        framesPlayed: counters[1] >>> 0,
        starvedQuanta: counters[2] >>> 0,
      };
    };
    var stamp = function () {
      if (!velmoraAudio.stamping) return;
      if (ctx.state === "running") {
        var t = ctx.getOutputTimestamp();
        if (t.performanceTime > 0) {
          var seq = Atomics.load(stampSeq, 0);
          Atomics.store(stampSeq, 0, seq + 1);
          stampValues[0] = t.contextTime;
          stampValues[1] = t.performanceTime;
          Atomics.store(stampSeq, 0, seq + 2);
        }
      }
      requestAnimationFrame(stamp);
    };
    velmoraAudio.stamping = true;
    requestAnimationFrame(stamp);
    var url = URL.createObjectURL(new Blob([velmoraAudio.processor], { type: "application/javascript" }));
    ctx.audioWorklet
      .addModule(url)
      .then(function () {
        if (!velmoraAudio.stamping) return;
        velmoraAudio.node = new AudioWorkletNode(ctx, "velmora-output", {
          numberOfInputs: 0,
          numberOfOutputs: 1,
          outputChannelCount: [2],
          processorOptions: { memory: wasmMemory.buffer, shared: shared, frames: ringFrames },
        });
        velmoraAudio.node.connect(ctx.destination);
      })
      .catch(function (e) {
        err("audio: the page's output could not start: " + e);
      });
    return ctx.sampleRate | 0;
  },

  velmora_audio_close__deps: ["$velmoraAudio"],
  velmora_audio_close: function () {
    velmoraAudio.stamping = false;
    if (velmoraAudio.node) {
      velmoraAudio.node.port.postMessage("stop");
      velmoraAudio.node.disconnect();
      velmoraAudio.node = null;
    }
  },

  // Fetches and decodes the stems of one request (WebStems.cpp), counting progress in
  // bytes received; each decoded stem goes to velmora_stem_arrived.
  velmora_stems_fetch__deps: ["$velmoraAudio", "malloc", "free"],
  velmora_stems_fetch: function (request, count, urls, paths, sampleRate) {
    var texts = function (at) {
      var out = [];
      for (var i = 0; i < count; ++i) {
        var t = UTF8ToString(at);
        out.push(t);
        at += lengthBytesUTF8(t) + 1;
      }
      return out;
    };
    var urlList = texts(urls);
    var pathList = texts(paths);
    var state = { received: [], total: [], decoded: 0, failed: false, count: count };
    velmoraAudio.requests[request] = state;
    var arrived = function (path, ptr, frames, why) {
      var p = _malloc(lengthBytesUTF8(path) + 1);
      stringToUTF8(path, p, lengthBytesUTF8(path) + 1);
      var w = _malloc(lengthBytesUTF8(why) + 1);
      stringToUTF8(why, w, lengthBytesUTF8(why) + 1);
      _velmora_stem_arrived(p, ptr, frames, w);
      _free(p);
      _free(w);
    };
    var decoder = typeof OfflineAudioContext !== "undefined" ? new OfflineAudioContext(2, 1, sampleRate) : null;
    urlList.forEach(function (url, i) {
      state.received[i] = 0;
      state.total[i] = 0;
      fetch(url)
        .then(function (response) {
          if (!response.ok) throw new Error("the server answered " + response.status);
          state.total[i] = Number(response.headers.get("Content-Length")) || 0;
          if (!response.body || !response.body.getReader) return response.arrayBuffer();
          var reader = response.body.getReader();
          var parts = [];
          var pump = function () {
            return reader.read().then(function (r) {
              if (r.done) return new Blob(parts).arrayBuffer();
              parts.push(r.value);
              state.received[i] += r.value.length;
              return pump();
            });
          };
          return pump();
        })
        .then(function (bytes) {
          state.received[i] = state.total[i] = bytes.byteLength;
          if (!decoder) throw new Error("this browser decodes no audio");
          return decoder.decodeAudioData(bytes);
        })
        .then(function (buffer) {
          var frames = buffer.length;
          var left = buffer.getChannelData(0);
          var right = buffer.numberOfChannels > 1 ? buffer.getChannelData(1) : left;
          var ptr = _malloc(frames * 4);
          if (!ptr) throw new Error("no memory left for " + frames + " frames");
          var out = new Int16Array(wasmMemory.buffer, ptr, frames * 2);
          for (var f = 0; f < frames; ++f) {
            var l = left[f] * 32767, r = right[f] * 32767;
            out[2 * f] = l > 32767 ? 32767 : l < -32768 ? -32768 : Math.round(l);
            out[2 * f + 1] = r > 32767 ? 32767 : r < -32768 ? -32768 : Math.round(r);
          }
          arrived(pathList[i], ptr, frames, "");
          state.decoded++;
        })
        .catch(function (e) {
          state.failed = true;
          arrived(pathList[i], 0, 0, url + ": " + (e && e.message ? e.message : String(e)));
        });
    });
  },

  // The request's progress: 0 to 1 (1 once every stem is decoded), -1 once one failed.
  // Bytes count for nine tenths, decoding for the last tenth.
  velmora_stems_progress__deps: ["$velmoraAudio"],
  velmora_stems_progress: function (request) {
    var state = velmoraAudio.requests[request];
    if (!state) return 0;
    if (state.failed) return -1;
    if (state.count === 0) return 1;
    var share = 0;
    for (var i = 0; i < state.count; ++i) share += state.total[i] > 0 ? state.received[i] / state.total[i] : 0;
    return (0.9 * share) / state.count + (0.1 * state.decoded) / state.count;
  },
});
