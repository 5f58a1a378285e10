import assert from 'node:assert/strict';
import dns from 'node:dns';
import http from 'node:http';
import net from 'node:net';
import { test } from 'node:test';

import { isPublic } from '../src/addresses.mjs';
import { Gate } from '../src/gate.mjs';
import { findProxy, readSystemProxy } from '../src/upstream.mjs';

/** A server on the loopback interface that answers every connection with what it was sent; { port, seen }. */
async function echo(t, onConnection) {
  const seen = [];
  const server = net.createServer((socket) => {
    seen.push(socket);
    socket.on('error', () => {});
    onConnection ? onConnection(socket) : socket.pipe(socket);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  t.after(() => {
    server.close();
    seen.forEach((socket) => socket.destroy());
  });
  return { port: server.address().port, seen };
}

/** What the gate answers to a wish to be connected, with what comes back for "ping" when it is fulfilled. */
function ask(environment, authority, { method = 'CONNECT', login = true } = {}) {
  const { hostname, port, username, password } = new URL(environment.https_proxy);
  const authorization = `Basic ${Buffer.from(`${username}:${password}`).toString('base64')}`;
  const headers = login ? { 'Proxy-Authorization': authorization } : {};
  return new Promise((resolve, reject) => {
    const request = http.request({ hostname, port, method, path: authority, headers, agent: false });
    request.once('error', reject);
    request.once('response', (response) => resolve({ status: response.statusCode, reason: response.statusMessage }));
    request.once('connect', (response, socket) => {
      const answer = { status: response.statusCode, reason: response.statusMessage };
      if (answer.status !== 200) return resolve(answer);
      socket.once('data', (data) => {
        socket.destroy();
        resolve({ ...answer, echoed: data.toString() });
      });
      return socket.write('ping');
    });
    request.end();
  });
}

const openGate = (options) => new Gate({ network: {}, env: {}, ...options });

test('the host and port that the link names are reached, wherever they are', async (t) => {
  const { port } = await echo(t);
  await openGate().open({ link: `https://127.0.0.1:${port}/x`, plainHttp: false }, async (pass, env) => {
    assert.equal((await ask(env, `127.0.0.1:${port}`)).echoed, 'ping');
    assert.equal(pass.explain('anything'), null);
  });
});

test('nobody is led from a link to this machine or its network', async (t) => {
  const { port, seen } = await echo(t);
  const others = [
    `127.0.0.1:${port}`,
    `127.1:${port}`,
    `2130706433:${port}`,
    `0x7f000001:${port}`,
    `localhost:${port}`,
    `any.localhost:${port}`,
    `[::1]:${port}`,
    `[::ffff:127.0.0.1]:${port}`,
    '0.0.0.0:443',
    '10.0.0.1:443',
    '192.168.1.1:443',
    '169.254.169.254:443',
    '[fd00::1]:443',
  ];
  for (const plainHttp of [false, true]) {
    await openGate().open({ link: 'https://127.0.0.1:1/x', plainHttp }, async (pass, env) => {
      for (const authority of others) {
        const { status, reason } = await ask(env, authority);
        assert.deepEqual([status, reason], [403, 'Refused by the local processor'], authority);
        if (plainHttp) assert.equal((await ask(env, `http://${authority}/`, { method: 'GET' })).status, 403, authority);
      }
      assert.match(pass.explain('Tunnel connection failed: 403 Refused by the local processor'), /this computer/);
    });
  }
  assert.equal(seen.length, 0);
});

test('a name of the internet that stands for this machine or its network is not followed', async (t) => {
  const { port, seen } = await echo(t);
  const addresses = ['127.0.0.1', '::1', '10.0.0.1'].map((address) => ({ address, family: net.isIP(address) }));
  const { lookup } = dns;
  t.mock.method(dns, 'lookup', (host, ...rest) => {
    if (host !== 'rebound.example') return lookup(host, ...rest);
    return process.nextTick(rest.at(-1), null, addresses);
  });
  await openGate().open({ link: 'https://media.example/', plainHttp: false }, async (pass, env) => {
    assert.equal((await ask(env, `rebound.example:${port}`)).status, 403);
    assert.match(pass.explain(''), /address of this computer or its own network/);
  });
  assert.equal(seen.length, 0);
});

test('a connection without encryption is made for an analysis only, and to public hosts only', async (t) => {
  const { port, seen } = await echo(t);
  const link = `https://127.0.0.1:${port}/x`;
  const plain = { method: 'GET' };
  await openGate().open({ link, plainHttp: false }, async (pass, env) => {
    assert.equal((await ask(env, `http://127.0.0.1:${port}/`, plain)).status, 403);
    assert.match(pass.explain('ERROR: giving up after 10 retries'), /without encryption/);
  });
  assert.equal(seen.length, 0);
});

test('plain HTTP is passed on as it is, without what is meant for the gate', async (t) => {
  let received = '';
  const answer = 'HTTP/1.1 201 Made\r\nX-A: b\r\nContent-Length: 5\r\n\r\nhello';
  const { port } = await echo(t, (socket) => socket.on('data', (data) => (received += data) && socket.end(answer)));
  await openGate().open({ link: `https://127.0.0.1:${port}/x`, plainHttp: true }, async (_, env) => {
    const { status } = await ask(env, `http://127.0.0.1:${port}/p?q=1`, { method: 'GET' });
    assert.equal(status, 201);
  });
  assert.match(received, /^GET \/p\?q=1 HTTP\/1.1\r\n/);
  assert.doesNotMatch(received, /proxy-auth/i);
});

test('connections that break off anywhere harm nobody else', async (t) => {
  const reset = (socket) => socket.once('data', () => socket.resetAndDestroy());
  const broken = await echo(t, reset);
  const whole = await echo(t);
  const gate = openGate();
  await gate.open({ link: `https://127.0.0.1:${broken.port}/x`, plainHttp: true }, async (_, env) => {
    const authority = `127.0.0.1:${broken.port}`;
    await assert.rejects(ask(env, `http://${authority}/`, { method: 'GET' }), { code: 'ECONNRESET' });
    const proxy = new URL(env.http_proxy);
    const odd = ['garbage\r\n\r\n', `CONNECT ${authority} HTTP/1.1\r\n`, 'CONNECT : HTTP/1.1\r\nHost: x\r\n\r\n'];
    for (const text of odd) {
      const socket = net.connect(Number(proxy.port), proxy.hostname);
      await new Promise((resolve) => socket.write(text, resolve));
      socket.resetAndDestroy();
    }
    const { username, password } = proxy;
    const login = Buffer.from(`${username}:${password}`).toString('base64');
    const socket = net.connect(Number(proxy.port), proxy.hostname);
    const ended = new Promise((resolve) => socket.once('close', resolve).on('error', () => {}));
    socket.write(`CONNECT ${authority} HTTP/1.1\r\nHost: x\r\nProxy-Authorization: Basic ${login}\r\n\r\nearly`);
    socket.resume();
    await ended;
  });
  await gate.open({ link: `https://127.0.0.1:${whole.port}/x`, plainHttp: false }, async (_, env) => {
    assert.equal((await ask(env, `127.0.0.1:${whole.port}`)).echoed, 'ping');
  });
});

test('the gate serves nobody but the tools of a job, and them only while they run', async (t) => {
  const { port, seen } = await echo(t);
  const gate = openGate();
  let environment;
  await gate.open({ link: `https://127.0.0.1:${port}/x`, plainHttp: true }, async (_, env) => {
    environment = env;
    assert.equal((await ask(env, `127.0.0.1:${port}`, { login: false })).status, 407);
    assert.equal((await ask(env, `http://127.0.0.1:${port}/`, { method: 'GET', login: false })).status, 407);
  });
  assert.equal((await ask(environment, `127.0.0.1:${port}`)).status, 407);
  assert.equal(seen.length, 0);
});

test("the tools' environment names the gate alone", async () => {
  const given = { HTTP_PROXY: 'http://a', https_proxy: 'http://b', all_proxy: 'c', no_proxy: '*', NO_PROXY: '*' };
  const target = { link: 'https://a.example/', plainHttp: false };
  await openGate({ env: { PATH: '/bin', ...given } }).open(target, async (_, { PATH, ...proxies }) => {
    assert.equal(PATH, '/bin');
    assert.deepEqual(Object.keys(proxies), ['http_proxy', 'https_proxy']);
    assert.match(proxies.http_proxy, /^http:\/\/job:[0-9a-f]{32}@127\.0\.0\.1:\d+$/);
  });
});

test('a site that cannot be reached is told in words', async (t) => {
  const { port } = await echo(t);
  const closed = port === 1 ? 2 : 1;
  await openGate().open({ link: `https://127.0.0.1:${closed}/x`, plainHttp: false }, async (pass, env) => {
    const { status, reason } = await ask(env, `127.0.0.1:${closed}`);
    assert.equal(status, 502);
    assert.equal(pass.explain(`Tunnel connection failed: 502 ${reason}`), 'The site refuses connections.');
    assert.equal(pass.explain('HTTP Error 404'), null);
  });
});

test("a proxy of the user's is the way to the site, and is told the site's name", async (t) => {
  const asked = [];
  const proxy = http.createServer();
  proxy.on('connect', ({ url, headers }, socket) => {
    asked.push([url, headers['proxy-authorization']]);
    socket.write('HTTP/1.1 200 OK\r\n\r\n');
    socket.pipe(socket);
  });
  await new Promise((resolve) => proxy.listen(0, '127.0.0.1', resolve));
  t.after(() => proxy.close());
  const address = `http://us%40r:pass@127.0.0.1:${proxy.address().port}`;
  const places = [{ network: { proxy: address } }, { env: { HTTPS_PROXY: address } }, { env: { http_proxy: address } }];
  for (const options of places) {
    await openGate(options).open({ link: 'https://media.example/', plainHttp: false }, async (_, env) => {
      assert.equal((await ask(env, 'cdn.example:8443')).echoed, 'ping');
      assert.equal((await ask(env, '127.0.0.1:443')).status, 403);
    });
    assert.deepEqual(asked.splice(0), [['cdn.example:8443', `Basic ${Buffer.from('us@r:pass').toString('base64')}`]]);
  }
});

test('a SOCKS proxy is the way to the site, with a login where it wants one', async (t) => {
  for (const named of [false, true]) {
    const received = [];
    const { port } = await echo(t, async (socket) => {
      const answers = [[5, named ? 2 : 0], ...(named ? [[1, 0]] : []), [5, 0, 0, 1, 1, 2, 3, 4, 0, 80]];
      socket.on('data', (data) => {
        received.push(data);
        socket.write(answers.length > 0 ? Buffer.from(answers.shift()) : data);
      });
    });
    const network = { proxy: `socks5h://${named ? 'user:pass@' : ''}127.0.0.1:${port}` };
    await openGate({ network }).open({ link: 'https://media.example/', plainHttp: false }, async (_, env) => {
      assert.equal((await ask(env, 'cdn.example:443')).echoed, 'ping');
    });
    if (named) assert.equal(received[1].toString('latin1'), '\x01\x04user\x04pass');
    assert.equal(received.at(-2).toString('latin1'), '\x05\x01\x00\x03\x0bcdn.example\x01\xbb');
  }
});

test('a proxy that refuses or cannot be used is a failure, never a way around it', async (t) => {
  const { port } = await echo(t, (socket) => socket.end('HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n'));
  const socks = await echo(t, (socket) => socket.once('data', () => socket.end(Buffer.from([5, 255]))));
  const silent = await echo(t, (socket) => socket.end());
  for (const proxy of [
    `http://127.0.0.1:${port}`,
    `socks5://127.0.0.1:${socks.port}`,
    `socks5://127.0.0.1:${silent.port}`,
    'gopher://127.0.0.1:1',
  ]) {
    const target = { link: 'https://media.example/', plainHttp: false };
    await openGate({ network: { proxy } }).open(target, async (pass, env) => {
      const { status, reason } = await ask(env, 'media.example:443');
      assert.equal(status, 502, proxy);
      assert.match(pass.explain(reason), /^The site cannot be reached: /);
    });
  }
});

test('hosts that the environment exempts from the proxy are reached directly', async () => {
  const env = { https_proxy: 'proxy.example:3128', no_proxy: 'localhost, 127.0.0.1,.intra.example' };
  const proxyTo = async (host) => (await findProxy(host, {}, env))?.host ?? null;
  assert.equal(await proxyTo('media.example'), 'proxy.example:3128');
  assert.equal(await proxyTo('127.0.0.1'), null);
  assert.equal(await proxyTo('a.intra.example'), null);
  assert.equal(await proxyTo('notintra.example'), 'proxy.example:3128');
});

test('the proxies in the settings of macOS are understood', () => {
  const text = (lines) => `<dictionary> {\n${lines.join('\n')}\n}\n`;
  const secure = ['  HTTPSEnable : 1', '  HTTPSPort : 7890', '  HTTPSProxy : 127.0.0.1'];
  const exceptions = ['  ExceptionsList : <array> {', '    0 : *.local', '    1 : 169.254/16', '  }'];
  assert.equal(readSystemProxy(text([...exceptions, ...secure]), 'media.example').href, 'http://127.0.0.1:7890/');
  assert.equal(readSystemProxy(text([...exceptions, ...secure]), 'nas.local'), null);
  const socks = ['  HTTPEnable : 0', '  SOCKSEnable : 1', '  SOCKSPort : 1080', '  SOCKSProxy : proxy.example'];
  assert.equal(readSystemProxy(text(socks), 'media.example').href, 'socks5://proxy.example:1080');
  assert.equal(readSystemProxy(text(['  HTTPEnable : 0']), 'media.example'), null);
  assert.equal(readSystemProxy('', 'media.example'), null);
});

test('public addresses are told from those of a machine and its network', () => {
  const ofAll = ['93.184.216.34', '8.8.8.8', '198.18.0.5', '172.32.0.1', '2606:4700::1111', '64:ff9b::808:808'];
  for (const address of ofAll) {
    assert.ok(isPublic(address), address);
  }
  for (const address of [
    '127.0.0.1',
    '127.255.0.9',
    '0.0.0.0',
    '10.9.8.7',
    '172.16.0.1',
    '172.31.255.255',
    '192.168.0.1',
    '100.64.0.1',
    '169.254.169.254',
    '224.0.0.1',
    '255.255.255.255',
    '::',
    '::1',
    '::127.0.0.1',
    '::ffff:127.0.0.1',
    '::ffff:7f00:1',
    '64:ff9b::7f00:1',
    'fe80::1%eth0',
    'fc00::1',
    'fd12::1',
    'ff02::1',
    'no address',
  ]) {
    assert.ok(!isPublic(address), address);
  }
});
