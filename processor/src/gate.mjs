// The only way from the media tools to the network: a proxy of our own on the loopback interface. A link is the
// user's choice, where it leads from there is the site's; so the tools reach public hosts, and beside them only the
// very host and port that the link names. A redirect, a list of streams or a page thus cannot lead them to this
// machine or its network, whatever a name resolves to, and media and their segments are fetched by HTTPS alone.
//
// The gate sees the hosts of HTTPS connections, not what is said in them. The tools are told of it by their
// environment, with a password for each job, so that it is of no use to anybody else.

import { randomBytes } from 'node:crypto';
import http from 'node:http';
import { pipeline } from 'node:stream';

import { sameSecret } from './secrets.mjs';
import { PrivateAddress, dial, findProxy } from './upstream.mjs';

/** @typedef {import('./upstream.mjs').Network} Network */
/** @typedef {import('node:stream').Duplex} Duplex */

// Seen in the errors of the tools, where it tells that the reason is known here.
const mark = 'by the local processor';

/** One job's way through the gate. */
export class Pass {
  /** @type {string | null} */
  #refusal = null;
  /** @type {string | null} */
  #trouble = null;

  /** @param {string} link @param {boolean} plainHttp whether connections without encryption may be made */
  constructor(link, plainHttp) {
    const { hostname, port } = new URL(link);
    this.password = randomBytes(16).toString('hex');
    this.ownHost = hostname;
    this.ownPort = Number(port || 443);
    this.plainHttp = plainHttp;
  }

  /** @param {string} host @param {number} port */
  isOwn(host, port) {
    return host === this.ownHost && port === this.ownPort;
  }

  /** @param {string} sentence */
  refuse(sentence) {
    this.#refusal = sentence;
  }

  /** @param {string | null} sentence */
  noteTrouble(sentence) {
    this.#trouble = sentence;
  }

  /**
   * Why a tool that ended with this text failed, as far as it failed at the gate; else null.
   * @param {string} stderr
   */
  explain(stderr) {
    const isMarked = stderr.includes(mark) || /CONNECT tunnel failed/i.test(stderr);
    // What downloads media asks for nothing else, but may give up without saying why.
    if (this.#refusal && (isMarked || !this.plainHttp)) return this.#refusal;
    return isMarked ? this.#trouble : null;
  }
}

export class Gate {
  #network;
  #env;
  /** @type {Set<Pass>} */
  #passes = new Set();
  /** @type {Promise<number> | null} */
  #port = null;

  /** @param {{ network: Network, env: NodeJS.ProcessEnv }} options */
  constructor({ network, env }) {
    this.#network = network;
    this.#env = env;
  }

  /**
   * Lets the tools of a job out while `work` runs; it gets the pass and the tools' environment, which replaces ours.
   * @template T
   * @param {{ link: string, plainHttp: boolean }} target
   * @param {(pass: Pass, env: NodeJS.ProcessEnv) => Promise<T>} work
   */
  async open({ link, plainHttp }, work) {
    const pass = new Pass(link, plainHttp);
    this.#port ??= this.#listen();
    const address = `http://job:${pass.password}@127.0.0.1:${await this.#port}`;
    this.#passes.add(pass);
    try {
      const kept = Object.entries(this.#env).filter(([name]) => !/_proxy$/i.test(name));
      return await work(pass, { ...Object.fromEntries(kept), http_proxy: address, https_proxy: address });
    } finally {
      this.#passes.delete(pass);
    }
  }

  /** @returns {Promise<number>} */
  #listen() {
    const server = http.createServer((request, response) => this.#forward(request, response));
    server.on('connect', (request, client, head) => this.#tunnel(request, client, head));
    server.on('clientError', (_, socket) => socket.destroy());
    server.unref();
    return new Promise((resolve, reject) => {
      server.once('error', reject);
      server.listen(0, '127.0.0.1', () => {
        const address = server.address();
        resolve(typeof address === 'object' && address ? address.port : 0);
      });
    });
  }

  /** @param {http.IncomingMessage} request @param {Duplex} client @param {Buffer} head */
  async #tunnel(request, client, head) {
    client.on('error', () => client.destroy());
    const pass = this.#passOf(request);
    if (!pass) return client.end(answer(407, 'Login needed', 'Proxy-Authenticate: Basic realm="processor"\r\n'));
    try {
      const url = new URL(`https://${request.url}`);
      const server = await this.#connect(pass, url.hostname, Number(url.port || 443));
      if (client.destroyed) return server.destroy();
      client.write('HTTP/1.1 200 Connected\r\n\r\n');
      if (head.length > 0) server.write(head);
      pipeline(client, server, client, () => server.destroy());
    } catch (error) {
      client.end(answer(...this.#fail(pass, error)));
    }
  }

  /** @param {http.IncomingMessage} request @param {http.ServerResponse} response */
  async #forward(request, response) {
    const pass = this.#passOf(request);
    if (!pass) return response.writeHead(407, { 'Proxy-Authenticate': 'Basic realm="processor"' }).end();
    try {
      const url = new URL(request.url ?? '');
      if (!pass.plainHttp || url.protocol !== 'http:') throw new PlainHttp();
      const socket = await this.#connect(pass, url.hostname, Number(url.port || 80));
      const { 'proxy-authorization': _, 'proxy-connection': __, ...headers } = request.headers;
      const onward = http.request({
        createConnection: () => socket,
        method: request.method,
        path: url.pathname + url.search,
        headers: { ...headers, host: url.host, connection: 'close' },
      });
      onward.on('error', () => response.destroy());
      onward.once('response', (given) => {
        response.writeHead(given.statusCode ?? 502, given.rawHeaders);
        pipeline(given, response, () => socket.destroy());
      });
      pipeline(request, onward, () => {});
    } catch (error) {
      const [status, reason] = this.#fail(pass, error);
      response.writeHead(status, reason, { Connection: 'close' }).end();
    }
  }

  /** @param {Pass} pass @param {string} hostname @param {number} port */
  async #connect(pass, hostname, port) {
    const host = hostname.replace(/^\[|\]$/g, '');
    const proxy = await findProxy(host, this.#network, this.#env);
    const socket = await dial({ host, port, trusted: pass.isOwn(hostname, port) }, this.#network, proxy);
    socket.on('error', () => socket.destroy());
    pass.noteTrouble(null);
    return socket;
  }

  /** @param {Pass} pass @param {Error & { code?: string }} error @returns {[number, string]} */
  #fail(pass, error) {
    if (error instanceof PlainHttp) {
      pass.refuse('The site leads to an address without encryption, which is not followed.');
      return [403, `Refused ${mark}`];
    }
    if (error instanceof PrivateAddress) {
      pass.refuse('The site leads to an address of this computer or its own network, which is not followed.');
      return [403, `Refused ${mark}`];
    }
    pass.noteTrouble(describeTrouble(error));
    return [502, `Not reached ${mark}`];
  }

  /** @param {http.IncomingMessage} request */
  #passOf({ headers }) {
    const [, encoded = ''] = /^Basic (.*)$/i.exec(headers['proxy-authorization'] ?? '') ?? [];
    const [, password = ''] = /^job:(.*)$/.exec(Buffer.from(encoded, 'base64').toString()) ?? [];
    return [...this.#passes].find((pass) => sameSecret(password, pass.password));
  }
}

class PlainHttp extends Error {}

/** @param {number} status @param {string} reason @param {string} [headers] */
function answer(status, reason, headers = '') {
  return `HTTP/1.1 ${status} ${reason}\r\n${headers}Content-Length: 0\r\nConnection: close\r\n\r\n`;
}

/** @param {Error & { code?: string }} error */
function describeTrouble({ code, message }) {
  if (code === 'ENOTFOUND' || code === 'EAI_AGAIN') {
    return 'The address of the site cannot be found. Check the link and the network connection.';
  }
  if (code === 'ENETUNREACH' || code === 'EHOSTUNREACH' || code === 'ENETDOWN') {
    return 'The network cannot be reached. Check the network connection.';
  }
  if (code === 'ECONNREFUSED') return 'The site refuses connections.';
  if (code === 'ETIMEDOUT') return 'The site does not answer.';
  return `The site cannot be reached: ${message}.`;
}
