import assert from 'node:assert/strict';
import { mkdir, readdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';

import { plainInfo, writeStubs } from '../testing/stubs.mjs';
import { startProcessor, temporaryFolder } from '../testing/world.mjs';

const link = 'https://media.example/clip';

async function startWithStubs(t, scenario) {
  const stubs = await writeStubs(await temporaryFolder(t), scenario);
  return { processor: await startProcessor(t, stubs.env), stubs };
}

async function saveVideo(processor) {
  await processor.complete('/probe', { sourceUrl: link });
  return processor.complete('/jobs', { sourceUrl: link, mode: 'video', quality: '720p' });
}

test('an analysis answers what the form shows', async (t) => {
  const { processor } = await startWithStubs(t);
  const { seen, jobId, ...job } = await processor.complete('/probe', { sourceUrl: link });
  assert.deepEqual(job, {
    status: 'completed',
    progress: 100,
    stage: 'Finished.',
    title: 'A clip',
    duration: 10,
    formats: [{ quality: '720p' }],
    subtitles: [{ id: 'subtitle:en', language: 'en', label: 'English', automatic: false, original: false }],
    recommendedSubtitleId: 'subtitle:en',
  });
});

test('the link reaches yt-dlp as one argument behind "--", trimmed and percent-encoded', async (t) => {
  const { processor, stubs } = await startWithStubs(t);
  await processor.complete('/probe', { sourceUrl: ' \n\thttps://média.example/größe?q=ü&x=$(id) --exec\u00a0 ' });
  const [{ args }] = await stubs.lines('calls');
  const place = args.indexOf('--');
  assert.deepEqual(args.slice(place + 1), ['https://xn--mdia-bpa.example/gr%C3%B6%C3%9Fe?q=%C3%BC&x=$(id)%20--exec']);
  assert.ok(args.includes('--no-playlist'));
});

test("no setting of the user's own yt-dlp is in force, and none of the helper's is in the arguments", async (t) => {
  const configuration = path.join(await temporaryFolder(t), 'zunto-helper');
  await mkdir(configuration);
  const lines = ['# how the network is reached', '--proxy http://user:secret@proxy.example:3128', '--password=secret'];
  await writeFile(path.join(configuration, 'yt-dlp.conf'), lines.join('\n'));
  const stubs = await writeStubs(await temporaryFolder(t));
  const processor = await startProcessor(t, { ...stubs.env, XDG_CONFIG_HOME: path.dirname(configuration) });
  for (const mode of ['audio', 'subtitle']) {
    const track = { subtitleLanguage: 'subtitle:en', subtitleFormat: 'vtt' };
    assert.equal((await processor.complete('/jobs', { sourceUrl: link, mode, ...track })).status, 'completed');
  }
  const calls = await stubs.lines('calls');
  assert.equal(calls.length, 4);
  for (const { args, env } of calls) {
    assert.ok(args.includes('--ignore-config'));
    assert.ok(!JSON.stringify([args, env]).includes('secret'));
  }
  assert.match(processor.output(), /warning: \S+yt-dlp\.conf: --password cannot be set there and is left out/);
  assert.ok(!processor.output().includes('secret'));
});

test('a job takes the link untrimmed and finds what its analysis offered', async (t) => {
  const { processor } = await startWithStubs(t);
  await processor.complete('/probe', { sourceUrl: 'https://media.example/gr%C3%B6%C3%9Fe' });
  const order = { sourceUrl: '  https://media.example/größe\n', mode: 'video', quality: '720p' };
  assert.equal((await processor.complete('/jobs', order)).status, 'completed');
});

test('a link edited after its analysis is checked by the job itself', async (t) => {
  const edited = `${link}-edited`;
  const infos = { [edited]: { ...plainInfo, formats: [{ ...plainInfo.formats[0], height: 480 }] } };
  const { processor } = await startWithStubs(t, { infos });
  await processor.complete('/probe', { sourceUrl: link });
  const video = await processor.complete('/jobs', { sourceUrl: edited, mode: 'video', quality: '720p' });
  assert.deepEqual([video.status, video.error?.message], ['failed', 'This link does not offer 720p.']);
  const order = { sourceUrl: edited, mode: 'subtitle', subtitleLanguage: 'subtitle:fr', subtitleFormat: 'vtt' };
  const subtitle = await processor.complete('/jobs', order);
  assert.equal(subtitle.status, 'failed');
  assert.equal(subtitle.error.message, 'This link does not have the chosen subtitle track.');
});

test('the browser login becomes the cookie option, and no login none', async (t) => {
  const { processor, stubs } = await startWithStubs(t);
  await processor.complete('/probe', { sourceUrl: link, browserLogin: 'chrome' });
  await processor.complete('/jobs', { sourceUrl: link, browserLogin: 'chrome', mode: 'audio' });
  await processor.complete('/probe', { sourceUrl: link });
  const browsers = (await stubs.lines('calls')).map(({ args }) => {
    const place = args.indexOf('--cookies-from-browser');
    return place < 0 ? null : args[place + 1];
  });
  assert.deepEqual(browsers, ['chrome', 'chrome', null]);
});

test('the tools keep their temporary files in the folder of the job', async (t) => {
  const { processor, stubs } = await startWithStubs(t);
  await processor.complete('/jobs', { sourceUrl: link, mode: 'audio' });
  for (const { env, cwd } of await stubs.lines('calls')) {
    assert.equal(env.TMPDIR, cwd);
    assert.ok(cwd.startsWith(`${processor.tempRoot}${path.sep}run-`));
    assert.equal(env.ZUNTO_HELPER_PARENT_PID, undefined);
  }
});

test('progress is weighted by bytes over both streams and never goes back', async (t) => {
  const report = (done, total) => ({ downloaded_bytes: done, total_bytes: total });
  const reports = { video: [report(450, 900), report(90, 900), report(900, 900)], audio: [report(50, 100)] };
  const { processor } = await startWithStubs(t, { reports, pauseMs: 250, convertReports: [5_000_000] });
  const { seen, status } = await saveVideo(processor);
  assert.equal(status, 'completed');
  const progress = seen.map((job) => job.progress);
  assert.deepEqual(progress, [...progress].sort((a, b) => a - b));
  // The download spans 2 to 92; half of the 900 of all 1000 bytes is 45 percent of it.
  assert.ok(progress.includes(2 + 0.45 * 90), `${progress}`);
  assert.ok(progress.includes(2 + 0.95 * 90), `${progress}`);
  // Half of the merging, which spans 92 to 99.
  assert.ok(progress.includes(95.5), `${progress}`);
  assert.deepEqual(seen.filter((job) => job.progress === 100).map((job) => job.status), ['completed']);
});

test('the stage says in words what happens', async (t) => {
  const report = { downloaded_bytes: 1, total_bytes: 100 };
  const scenario = { reports: { video: [report], audio: [report] }, pauseMs: 200, convertReports: [1] };
  const { processor } = await startWithStubs(t, scenario);
  const { seen } = await saveVideo(processor);
  const stages = seen.map(({ status, stage }) => `${status}: ${stage}`);
  for (const stage of [
    'downloading: Downloading video…',
    'downloading: Downloading audio…',
    'processing: Merging video and audio…',
    'completed: Finished.',
  ]) {
    assert.ok(stages.includes(stage), `${stage} in ${[...new Set(stages)]}`);
  }
});

test('only the result stays in the folder of a completed job', async (t) => {
  const { processor, stubs } = await startWithStubs(t);
  await saveVideo(processor);
  const { cwd } = (await stubs.lines('calls')).at(-1);
  assert.deepEqual(await readdir(cwd), ['result.mp4']);
});

test('the subtitle track is delivered in the wanted format under a speaking name', async (t) => {
  const { processor } = await startWithStubs(t, {
    info: { ...plainInfo, subtitles: { en: [{ url: `${link}.srt`, ext: 'srt' }] } },
    subtitle: '1\n00:00:00,000 --> 00:00:01,000\nHello\n',
  });
  const order = { sourceUrl: link, mode: 'subtitle', subtitleLanguage: 'subtitle:en', subtitleFormat: 'srt' };
  const { jobId, result } = await processor.complete('/jobs', order);
  assert.equal(result.filename, 'A clip.en.srt');
  const { body } = await processor.request('GET', `/jobs/${jobId}/result`);
  assert.match(body.toString(), /Hello/);
});

test("a failure carries the tool's own last sentence and leaves no file", async (t) => {
  const boilerplate = '; please report this issue on  https://tracker.example , filling out the template.';
  const inspectError = `WARNING: old\nERROR: [site] abc: Video unavailable${boilerplate}`;
  const analysis = await startWithStubs(t, { inspectError });
  const probe = await analysis.processor.complete('/probe', { sourceUrl: link });
  assert.equal(probe.status, 'failed');
  assert.deepEqual(probe.error, { message: 'Video unavailable.' });

  for (const [name, message] of [
    ['downloadError', 'ERROR: unable to download video data: HTTP Error 403: Forbidden'],
    ['convertError', 'Error while decoding'],
  ]) {
    const { processor } = await startWithStubs(t, { [name]: message });
    const { status, error } = await processor.complete('/jobs', { sourceUrl: link, mode: 'audio' });
    assert.equal(status, 'failed');
    assert.match(error.message, /403: Forbidden\.$|decoding\.$/);
    const [run] = await readdir(processor.tempRoot);
    assert.deepEqual(await readdir(path.join(processor.tempRoot, run)), []);
  }
});

test('an empty result is a failure', async (t) => {
  const { processor } = await startWithStubs(t, { resultBytes: 0 });
  const { status, error } = await processor.complete('/jobs', { sourceUrl: link, mode: 'audio' });
  const message = 'What the site delivered is no video or sound that can be read.';
  assert.deepEqual([status, error.message], ['failed', message]);
});

test('a list of media, a live stream and an empty answer are refused in words', async (t) => {
  const entry = { ...plainInfo };
  const cases = [
    [{ _type: 'playlist', playlist_count: 3, entries: [entry] }, /list of media/],
    [{ _type: 'playlist', playlist_count: 0, entries: [] }, /no media/],
    [{ ...plainInfo, is_live: true }, /live stream/],
    [null, /cannot be understood/],
  ];
  for (const [info, pattern] of cases) {
    const { processor } = await startWithStubs(t, { info });
    const { status, error } = await processor.complete('/probe', { sourceUrl: link });
    assert.equal(status, 'failed');
    assert.match(error.message, pattern);
  }
});

test('a page with exactly one medium is that medium', async (t) => {
  const info = { _type: 'playlist', playlist_count: 1, entries: [plainInfo] };
  const { processor } = await startWithStubs(t, { info });
  assert.equal((await processor.complete('/probe', { sourceUrl: link })).title, 'A clip');
});

test('a duration that nobody knows is left out', async (t) => {
  const { duration, ...info } = plainInfo;
  const { processor } = await startWithStubs(t, { info, measureFails: true });
  const job = await processor.complete('/probe', { sourceUrl: link });
  assert.equal(job.status, 'completed');
  assert.ok(!('duration' in job));
});

test('a fragment by which a link could give orders to yt-dlp is cut off, others stay', async (t) => {
  const { processor, stubs } = await startWithStubs(t);
  for (const fragment of ['#__youtubedl_smuggle=%7B%22a%22%3A+1%7D', '#a#__youtubedl_smuggle=x', '#t=5']) {
    await processor.complete('/probe', { sourceUrl: `${link}${fragment}` });
  }
  const links = (await stubs.lines('calls')).map(({ args }) => args.at(-1));
  assert.deepEqual(links, [link, link, `${link}#t=5`]);
});

const isReading = ({ args }) => args.includes('--dump-single-json');

test('a download takes what a young analysis has read', async (t) => {
  const { processor, stubs } = await startWithStubs(t);
  await processor.complete('/probe', { sourceUrl: link });
  const job = await processor.complete('/jobs', { sourceUrl: link, mode: 'audio' });
  assert.deepEqual([job.status, job.result.filename], ['completed', 'A clip.m4a']);
  assert.deepEqual((await stubs.lines('calls')).map(isReading), [true, false]);
  await processor.complete('/jobs', { sourceUrl: `${link}?other`, mode: 'audio' });
  assert.deepEqual((await stubs.lines('calls')).slice(2).map(isReading), [true, false]);
});

test('a download reads the link again when nothing comes of what the analysis has read', async (t) => {
  const { processor, stubs } = await startWithStubs(t, { failsOnce: 'ERROR: HTTP Error 403: Forbidden' });
  await processor.complete('/probe', { sourceUrl: link });
  const job = await processor.complete('/jobs', { sourceUrl: link, mode: 'audio' });
  assert.equal(job.status, 'completed', JSON.stringify(job.error));
  assert.deepEqual((await stubs.lines('calls')).map(isReading), [true, false, true, false]);
});

test('a download that fails on its way is not begun anew', async (t) => {
  const reports = { video: [], audio: [{ downloaded_bytes: 50, total_bytes: 100 }] };
  const { processor, stubs } = await startWithStubs(t, { reports, downloadError: 'ERROR: connection lost' });
  await processor.complete('/probe', { sourceUrl: link });
  const job = await processor.complete('/jobs', { sourceUrl: link, mode: 'audio' });
  assert.deepEqual([job.status, job.error.message], ['failed', 'Connection lost.']);
  assert.deepEqual((await stubs.lines('calls')).map(isReading), [true, false]);
});

test('yt-dlp gets no ffmpeg, and the runtime that runs the processor when it knows what to do with one', async (t) => {
  for (const version of ['2023.03.04', '2025.11.11', '2025.11.12', '2026.01.01']) {
    const runtime = version < '2025.11.12' ? undefined : process.execPath;
    const { processor, stubs } = await startWithStubs(t, { version });
    await processor.complete('/jobs', { sourceUrl: link, mode: 'audio' });
    for (const { args } of await stubs.lines('calls')) {
      const place = args.indexOf('--js-runtimes');
      assert.equal(place < 0 ? undefined : args[place + 1], runtime && `node:${runtime}`);
      assert.equal(args[args.indexOf('--ffmpeg-location') + 1], 'none');
    }
  }
});

test('a title that fits no argument is cut, and the result gets it', async (t) => {
  const info = { ...plainInfo, title: 'x'.repeat(128 * 1024) };
  const { processor, stubs } = await startWithStubs(t, { info });
  const job = await processor.complete('/jobs', { sourceUrl: link, mode: 'audio' });
  assert.equal(job.status, 'completed', JSON.stringify(job.error));
  const [{ args }] = await stubs.lines('ffmpeg-calls');
  assert.ok(args.includes(`title=${'x'.repeat(300)}`));
});

test('a duration that would be fatal to the helper is left out', async (t) => {
  const { processor } = await startWithStubs(t, { info: { ...plainInfo, duration: 1e300 }, measureFails: true });
  const job = await processor.complete('/probe', { sourceUrl: link });
  assert.deepEqual([job.status, 'duration' in job], ['completed', false]);
});

test('a result counts only when its streams are there and it is as long as its site says', async (t) => {
  const video = { codec_type: 'video', codec_name: 'h264', height: 720 };
  const audio = { codec_type: 'audio', codec_name: 'aac' };
  const cases = [
    ['audio', { streams: [] }, /no sound/],
    ['audio', { streams: [video] }, /no sound/],
    ['video', { streams: [audio] }, /no picture/],
    ['video', { streams: [video] }, /no sound/],
    ['audio', { streams: [audio], format: { duration: '61.5' } }, /delivered only 1:02 of 10:00\.$/],
    ['audio', { streams: [audio] }, /delivered only 0:00 of 10:00/],
    ['audio', { streams: [audio], format: { duration: '590' } }, null],
  ];
  for (const [mode, measured, pattern] of cases) {
    const { processor } = await startWithStubs(t, { info: { ...plainInfo, duration: 600 }, measured });
    await processor.complete('/probe', { sourceUrl: link });
    const { status, error } = await processor.complete('/jobs', { sourceUrl: link, mode, quality: '720p' });
    assert.equal(status, pattern ? 'failed' : 'completed', JSON.stringify([mode, measured, error]));
    if (pattern) assert.match(error.message, pattern);
  }
});

test('a subtitle track that says nothing is a failure', async (t) => {
  const { processor } = await startWithStubs(t, { subtitle: 'WEBVTT\n' });
  const order = { sourceUrl: link, mode: 'subtitle', subtitleLanguage: 'subtitle:en', subtitleFormat: 'vtt' };
  const { status, error } = await processor.complete('/jobs', order);
  assert.deepEqual([status, error.message], ['failed', 'The subtitle track that the site delivered says nothing.']);
});

test('no tool is told of a proxy but the gate', async (t) => {
  const stubs = await writeStubs(await temporaryFolder(t));
  const proxy = { HTTPS_PROXY: 'http://user:secret@127.0.0.1:1', no_proxy: '*' };
  const processor = await startProcessor(t, { ...stubs.env, ...proxy });
  await processor.complete('/jobs', { sourceUrl: link, mode: 'audio' });
  for (const { env } of await stubs.lines('calls')) {
    const proxies = Object.keys(env).filter((name) => /_proxy$/i.test(name));
    assert.deepEqual(proxies.sort(), ['http_proxy', 'https_proxy']);
    assert.match(env.https_proxy, /^http:\/\/job:[0-9a-f]+@127\.0\.0\.1:\d+$/);
  }
});
