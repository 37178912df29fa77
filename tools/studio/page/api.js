// The studio server's API as the page calls it: the token in a header on every request that
// changes something, a refusal of the show (422) as its list of errors, anything else that
// fails as an Error with the server's one line.

export class Refused extends Error {
  constructor(errors) {
    super(errors.map((e) => e.message).join('\n'));
    this.errors = errors;
  }
}

// A header carries only Latin-1, and the server decodes percent escapes in every header: the
// name goes percent-encoded, so that any name (one with a % too) arrives as it is.
export function headerFileName(name) {
  return encodeURIComponent(name);
}

export class Api {
  #token;
  #fetch;

  constructor(token, fetchImpl = (...a) => globalThis.fetch(...a)) {
    this.#token = token;
    this.#fetch = fetchImpl;
  }

  // The response of a request, or a Refused / Error thrown for one that failed.
  async #request(method, path, { json, body, headers = {}, signal } = {}) {
    const init = { method, headers: { ...headers }, signal };
    if (method !== 'GET' && method !== 'HEAD') init.headers['X-Pictavo-Token'] = this.#token;
    if (json !== undefined) {
      init.headers['Content-Type'] = 'application/json';
      init.body = JSON.stringify(json);
    } else if (body !== undefined) {
      init.body = body;
    }
    const response = await this.#fetch(path, init);
    if (response.ok) return response;
    const text = await response.text();
    if (response.status === 422) {
      let errors = null;
      try { errors = JSON.parse(text).errors; } catch {}
      if (Array.isArray(errors)) throw new Refused(errors);
    }
    throw new Error(`${method} ${path}: ${text.trim() || `${response.status} ${response.statusText}`}`);
  }

  async #json(method, path, options) {
    const response = await this.#request(method, path, options);
    return response.status === 204 ? null : response.json();
  }

  state() { return this.#json('GET', '/api/state'); }
  check(show, signal) { return this.#json('POST', '/api/check', { json: show, signal }); }

  async thumbnail({ show, slide }, signal) {
    return (await this.#request('POST', '/api/thumbnail', { json: { show, slide }, signal })).blob();
  }

  // Several thumbnails in one answer, in the requests' order: each a picture URL, or a Refused.
  async thumbnails(requests, signal) {
    const { thumbnails } = await this.#json('POST', '/api/thumbnails', { json: { requests }, signal });
    return thumbnails.map((t) => (t.png ? `data:image/png;base64,${t.png}` : new Refused(t.errors || [])));
  }

  // The show's bytes built from the state; `from` plays slides from there on, `change` the slide's
  // out-effect into the next one's in-effect.
  async preview(show, { from, change } = {}, signal) {
    const body = { show };
    if (from !== undefined) body.from = from;
    if (change !== undefined) body.change = change;
    return new Uint8Array(await (await this.#request('POST', '/api/preview', { json: body, signal })).arrayBuffer());
  }

  // The file stored in the show's folder; its path there, relative to it.
  async upload(file) {
    const { image } = await this.#json('POST', '/api/pictures', {
      body: file, headers: { 'X-File-Name': headerFileName(file.name), 'Content-Type': 'application/octet-stream' },
    });
    return image;
  }

  save(show) { return this.#json('POST', '/api/save', { json: show }); }
  autosave(show) { return this.#json('POST', '/api/autosave', { json: show }); }
  discardAutosave() { return this.#json('POST', '/api/autosave/discard'); }
  render(format) { return this.#json('POST', '/api/render', { json: { format } }); }
}
