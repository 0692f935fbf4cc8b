// The QLPOS bridge's client for web pages: an ES module, served by the bridge at /qlpos.js.
//
//   import * as qlpos from "http://127.0.0.1:8737/qlpos.js";
//   const printer = await qlpos.open("POSPrinter", "ReceiptPrinter");
//   await printer.ClaimDevice(1000);
//   await printer.set("DeviceEnabled", true);
//   printer.on("OutputCompleteEvent", (event) => console.log(event.OutputID));
//   await printer.PrintNormal(qlpos.PTR_S_RECEIPT, "Hello\n");
//
// Every method of the device is a Promise-returning call under its standard name; it
// resolves with the bridge's answer (result, ResultCode, ResultCodeExtended and the
// by-reference outputs by name) and rejects with a QlposError when the result is not success
// or the bridge refused the request. Properties: await device.get(name), device.set(name, v).
// An "ErrorEvent" handler may return (or resolve to) the error response; without a handler
// the device's preset is answered at once.

export const OPOS_SUCCESS = 0;
export const OPOS_ER_RETRY = 11;
export const OPOS_ER_CLEAR = 12;
export const OPOS_ER_CONTINUEINPUT = 13;
export const PTR_S_RECEIPT = 2;
export const PTR_BCS_Code128 = 110;
export const PTR_BC_CENTER = -2;
export const PTR_BC_TEXT_BELOW = -13;

// A refused or failed call: the codes and their names as the bridge gave them.
export class QlposError extends Error {
  constructor(answer) {
    const reason = answer.error ?? answer.ResultText ?? `result ${answer.result}`;
    super(answer.ResultCodeExtendedText ? `${reason}; ${answer.ResultCodeExtendedText}` : reason);
    this.name = "QlposError";
    this.answer = answer;
    this.result = answer.result;
    this.resultCode = answer.ResultCode;
    this.resultCodeExtended = answer.ResultCodeExtended;
    this.resultText = answer.ResultText;
    this.resultCodeExtendedText = answer.ResultCodeExtendedText;
  }
}

// The bridge's WebSocket address, from where this module was loaded.
function defaultUrl(token) {
  const url = new URL("/ws", import.meta.url);
  url.protocol = url.protocol === "https:" ? "wss:" : "ws:";
  if (token) url.searchParams.set("token", token);
  return url.href;
}

// One WebSocket to the bridge, shared by the devices opened through it.
export class Connection {
  static async connect({ url, token } = {}) {
    const socket = new WebSocket(url ?? defaultUrl(token));
    await new Promise((resolve, reject) => {
      socket.addEventListener("open", resolve, { once: true });
      socket.addEventListener("error", () => reject(new Error("the bridge refused the connection")), { once: true });
    });
    return new Connection(socket);
  }

  constructor(socket) {
    this.socket = socket;
    this.nextId = 1;
    this.pending = new Map(); // id -> {resolve, reject}
    this.devices = new Map(); // alias -> Device
    this.nextAlias = 1;
    socket.addEventListener("message", (message) => this.receive(JSON.parse(message.data)));
    socket.addEventListener("close", () => {
      for (const { reject } of this.pending.values()) reject(new Error("the bridge closed the connection"));
      this.pending.clear();
    });
  }

  request(body) {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      this.socket.send(JSON.stringify({ id, ...body }));
    });
  }

  receive(message) {
    if (message.id !== undefined) {
      const waiting = this.pending.get(message.id);
      this.pending.delete(message.id);
      if (!waiting) return;
      const failed = message.error !== undefined || (typeof message.result === "number" && message.result !== OPOS_SUCCESS);
      if (failed) waiting.reject(new QlposError(message));
      else waiting.resolve(message);
      return;
    }
    if (message.event !== undefined) this.devices.get(message.dev)?.dispatch(message);
  }

  async open(deviceClass, name) {
    const alias = `d${this.nextAlias++}`;
    const device = new Device(this, alias, deviceClass, name);
    this.devices.set(alias, device);
    try {
      await this.request({ dev: alias, open: deviceClass, name });
    } catch (error) {
      this.devices.delete(alias);
      throw error;
    }
    return new Proxy(device, {
      get(target, property, receiver) {
        if (typeof property !== "string" || property in target || !/^[A-Z]/.test(property)) {
          return Reflect.get(target, property, receiver);
        }
        return (...args) => target.call(property, ...args);
      },
    });
  }

  close() {
    this.socket.close();
  }
}

export class Device {
  constructor(connection, alias, deviceClass, name) {
    this.connection = connection;
    this.alias = alias;
    this.deviceClass = deviceClass;
    this.name = name;
    this.handlers = new Map(); // event name -> [handler]
  }

  call(method, ...args) {
    return this.connection.request({ dev: this.alias, call: method, args });
  }

  async get(property) {
    return (await this.connection.request({ dev: this.alias, get: property })).value;
  }

  set(property, value) {
    return this.connection.request({ dev: this.alias, set: property, value });
  }

  on(event, handler) {
    if (!this.handlers.has(event)) this.handlers.set(event, []);
    this.handlers.get(event).push(handler);
    return this;
  }

  async close() {
    await this.connection.request({ dev: this.alias, close: true });
    this.connection.devices.delete(this.alias);
  }

  async dispatch(event) {
    const handlers = this.handlers.get(event.event) ?? [];
    if (event.event !== "ErrorEvent") {
      for (const handler of handlers) handler(event);
      return;
    }
    let response = event.ErrorResponse;
    for (const handler of handlers) {
      const chosen = await handler(event);
      if (chosen !== undefined) response = chosen;
    }
    this.connection.socket.send(JSON.stringify({ answer: event.answer, ErrorResponse: response }));
  }
}

let shared = null; // the page's connection, as a Promise

// Opens a device on the bridge this module came from (one connection for the page, made
// again when it was lost).
export async function open(deviceClass, name, options = {}) {
  if (shared) {
    const connection = await shared.catch(() => null);
    if (!connection || connection.socket.readyState !== WebSocket.OPEN) shared = null;
  }
  if (!shared) shared = Connection.connect(options);
  return (await shared).open(deviceClass, name);
}
