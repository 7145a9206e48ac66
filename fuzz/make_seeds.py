#!/usr/bin/env python3
"""Writes the seed inputs of every fuzz target into CORPUS/<target>/, one file per seed named
by its SHA-1, beside whatever the corpus already holds. The seeds are the cases of the unit
tests; the URL seeds also come from the public URL conformance data when it is there.

    python3 fuzz/make_seeds.py CORPUS [URLTESTDATA.json]
"""
import hashlib
import json
import os
import sys

RS, US = b"\x1e", b"\x1f"  # the agent target's reply and piece separators


def compact(value):
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False).encode()


CONFIG = {"base": "https://api.test", "dashboard": "https://dash.test", "mode": "key",
          "token": "qvt_test_0123456789", "providerKey": "", "mcpKey": "", "model": "m"}
REQUEST = {"conversationId": None, "gameId": "game-1", "question": "How many players?",
           "requestId": "0123456789abcdef0123"}

JSON_SEEDS = [
    b' \t\r\n{"a":1} \n', b"[1,2]", b'"x"', b"null", b"", b"  ", b"{} x", b"{}{}", b"[1,]",
    b'"\xff"', b"{'a':1}", b"1 2", b"\xef\xbb\xbf{}", b"/*c*/{}", b"[" * 127 + b"]" * 127,
    b"[" * 128 + b"]" * 128, b'{"k":[1,2.5,-0,1e2,"\\u00e9\\ud83d\\udc26"],"t":true,"f":false}',
    b"18446744073709551616", b"-9223372036854775809", b"1.7976931348623157e308",
    b'"q\\"\\\\\\/\\b\\f\\n\\r\\t"',
]

RECORD_SEEDS = [
    compact(CONFIG), compact(list(CONFIG.values())),
    b'{"base":"","dashboard":"","mode":"","token":"","providerKey":"","mcpKey":"","model":""}',
    b' {"model":"m","base":"b","x":[[[{}]]],"dashboard":"d","mode":"key","token":"t",'
    b'"providerKey":"","mcpKey":""}\n',
    b'{"base":"a","base":"b"}', b'["a","b","c","d","e","f"]', b'{"Base":"x"}',
    compact({"token": "qvt_test_0123456789", "request": REQUEST}),
    b'{"token":"","request":null}', b'["t",{"a":[1,{"b":null}]}]', b'{"token":"t"}',
    b'{"generation":"0f8e2c1a-5b6d-4e7f-8a9b-0c1d2e3f4a5b","parts":3}', b'["g_-1",256]',
    b'{"generation":"g","parts":0}', b'{"generation":"g","parts":1.0}',
    b'{"generation":"g","parts":"1"}', b'{"generation":"g","parts":-1}',
    b'{"generation":"g","parts":18446744073709551615}', b'{"parts":1,"parts":2}',
    b'{"generation":"g","parts":1} x',
]

POSITION_SEEDS = [
    b"[1,2]", b"[120,-40]", b" [ 7 , 8 ] \n", b"[-2147483648,2147483647]", b"[0,-0]",
    b"[1,2,3]", b"[1]", b"[]", b"[1.0,2]", b"[1,2.5]", b"[1e2,2]", b"[3000000000,0]",
    b"[2147483648,0]", b"[0,-2147483649]", b"[18446744073709551616,0]", b"[01,2]", b'["1",2]',
    b"[true,2]", b"[null,null]", b"[[1],2]", b"[1,2]x", b"{}", b"", b"\xef\xbb\xbf[1,2]",
]

MCP_ID = "7d5c3a8e-1f2b-4c6d-9e0a-b1c2d3e4f5a6"
MCP_ANSWER = compact({"jsonrpc": "2.0", "id": MCP_ID, "result": {"ok": 1}})
MCP_SEEDS = [
    MCP_ANSWER, b"\n \t" + MCP_ANSWER + b"\n", MCP_ANSWER + b" x",
    b"event: message\ndata: " + MCP_ANSWER + b"\n\n",
    b"data:" + MCP_ANSWER,
    b'data: {"jsonrpc":"2.0","method":"notifications/progress","params":{}}\r\n'
    b'data: {"jsonrpc":"2.0","id":"other","result":{"ok":2}}\r\n'
    b"data: not json\r\ndata: " + MCP_ANSWER + b"\r\n",
    b'data: {"jsonrpc":"2.0","id":1,"result":{}}\n', b'{"jsonrpc":"2.0","result":{}}',
    compact({"jsonrpc": "2.0", "id": MCP_ID, "error": None}),
    compact({"jsonrpc": "2.0", "id": MCP_ID, "error": {"code": -32000}, "result": {}}),
    compact({"jsonrpc": "2.0", "id": MCP_ID, "result": None}),
    compact({"jsonrpc": "2.0", "id": MCP_ID}),
    b"[" + MCP_ANSWER + b"]", b"", b"   ", b": comment\nid: 1\nretry: 5\n",
    b'data: {"jsonrpc":"2.0",\ndata: "id":"' + MCP_ID.encode() + b'","result":1}\n',
]


def provider_reply(stop_reason, *blocks):
    reply = {"content": list(blocks), "id": "msg_1", "role": "assistant", "type": "message"}
    if stop_reason is not None:
        reply["stop_reason"] = stop_reason
    return compact(reply)


def text(t):
    return {"type": "text", "text": t}


def tool_use(name, id_="tu_1", input_=None):
    block = {"type": "tool_use", "id": id_, "name": name}
    if input_ is not None:
        block["input"] = input_
    return block


END = provider_reply("end_turn", text("42 players"))
AGENT_SEEDS = [
    END,
    provider_reply("end_turn", text("a"), {"type": "thinking"}, text("b")),
    provider_reply("end_turn"),
    provider_reply("tool_use", text("looking"), tool_use("run_sql", input_={"query": "select 1"}))
    + RS + END,
    provider_reply("tool_use", *[tool_use("list_games", f"t{i}") for i in range(13)]),
    RS.join([provider_reply("tool_use", tool_use("run_sql"))] * 7),
    provider_reply("tool_use") + RS + END,
    provider_reply("tool_use", tool_use("drop_everything")),
    provider_reply("tool_use", tool_use(None)),
    provider_reply("tool_use", {"type": "tool_use", "id": "x"}) + RS + END,
    provider_reply("max_tokens", text("cut")), provider_reply(None, text("x")),
    b'{"stop_reason":"end_turn"}', b'{"content":{},"stop_reason":"end_turn"}', b"not json",
    b"", END[:10] + US + END[10:30] + US + END[30:],
]


def answer_stream(*lines, end=b"\n"):
    return b"".join(line + end for line in lines)


DONE = b'data: {"type":"done","conversationId":"c-1"}'
# The first byte of a seed is the hosted target's cut: pieces of 1 to n bytes, 0 for one piece.
HOSTED_SEEDS = [bytes([cut]) + body for cut in (0, 1, 7) for body in [
    answer_stream(b'data: {"type":"text_delta","text":"Hello"}',
                  b'data: {"type":"tool_call","summary":"Looking up players"}',
                  b'data: {"type":"insight_card","card":{"title":"T","body":"B"}}', DONE),
    answer_stream(b"event: message", b"id: 1", b"retry: 5", b": comment", b"",
                  b'data:{"type":"text_delta"}', b'data:  {"type":"text_delta","text":"x"}', DONE,
                  end=b"\r\n"),
    answer_stream(DONE, b'data: {"type":"text_delta","text":"after"}'),
    answer_stream(b'data: {"type":"error","error":"boom"}', DONE),
    answer_stream(b"data: 42", b"data: [1,2]", b'data: "text"', b"data: {}", DONE),
    answer_stream(b"data: ", DONE), answer_stream(b"data: {} {}", DONE),
    answer_stream(b"data: \xff\xfe", DONE), DONE, b"",
]]

# One event's payload each; a seed of several lines is also an answer of several events.
EVENT_SEEDS = [
    b'{"type":"text_delta","text":"Hi"}\n', b' \t{"b":1 , "a" : 2}\r\n',
    b'{"b":{"d":1,"c":[3,{"f":1,"e":2}]},"a":null}', b'{"a":{},"b":[],"c":[[],{}]}',
    '{"\u00e9":1,"e":2,"z":3,"a":4,"A":5,"_":6,"aa":7,"":8}'.encode(), b'{"a":1,"a":2}',
    b'{"b":1,"a":1,"b":2}', b'{"\\u0061":1}', b'"\\b\\f\\n\\r\\t\\"\\\\\\/"',
    b'"\\u0000\\u001f\\u007f\\u0080\\u00e9\\u20AC\\uFFFF"', b'"\\uD83D\\uDC26 \\ud83d"',
    b'"\\uDC26"', '"\u00fcber \U0001f426 \u20ac \x7f /"'.encode(), b'"\xc0\xaf\xed\xa0\x80"',
    b'"\xf4\x90\x80\x80"', b'"a\tb"', b"[0,-1,123456789012345678,-123456789012345678]",
    b"1234567890123456789", b"-0", b"[1.5,1e2,-0.0,01]", b"[true,false,null]", b"truex",
    b"[" * 127 + b"]" * 127, b"[" * 128 + b"]" * 128, b"42", b'"text"', b"", b"{} {}",
    b'{"a":1,}', b"{}\v", b"\xc2\xa0{}", b"\xef\xbb\xbf{}", b"{}\x00",
    b'{"type":"done","conversationId":"c1"}\n{"type":"error","error":"quota"}\n',
    b'{"type":"d\\u006fne"}\n{"z":[1],"type":"done"}\n{"a":{"type":"error"}}',
    b'{"type":"text_delta","text":"x"}\n{"n":1.50,"type":"done"}\n\xff\n{"type":"error"}',
]

HTTP_SEEDS = [
    b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}",
    b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\nX-Trailer: t\r\n\r\n",
    b"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 404 Not Found\r\nX: a\r\n  folded\r\n\r\n",
    b"HTTP/1.1 301 Moved Permanently\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n",
    b"HTTP/1.1 204 No Content\r\n\r\n", b"HTTP/1.1 299 Odd\r\n\r\n[1,2]",
    b"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\ncut short",
    b"HTTP/1.0 200 OK\r\n\r\n{\"games\":[]}", b"HTTP/1.1 200 OK\n\n{}", b"garbage\r\n\r\n", b"",
]


def write(corpus, target, seeds):
    folder = os.path.join(corpus, target)
    os.makedirs(folder, exist_ok=True)
    for seed in seeds:
        with open(os.path.join(folder, hashlib.sha1(seed).hexdigest()), "wb") as f:
            f.write(seed)


def url_seeds(testdata):
    seeds = [b"https://example.com/", b"http://localhost:8080", b"https://[::1]:443/",
             b"https://xn--nxasmq6b.example/", b"http://127.0.0.1", b"https://a.test//"]
    if testdata and os.path.isfile(testdata):
        with open(testdata, encoding="utf-8") as f:
            for case in json.load(f):
                if isinstance(case, dict):
                    seeds.append(case["input"].encode("utf-8", "surrogatepass"))
    return seeds


def main():
    corpus = sys.argv[1]
    testdata = sys.argv[2] if len(sys.argv) > 2 else None
    write(corpus, "url_fuzzer", url_seeds(testdata))
    write(corpus, "json_fuzzer", JSON_SEEDS)
    write(corpus, "record_fuzzer", RECORD_SEEDS)
    write(corpus, "position_fuzzer", POSITION_SEEDS)
    write(corpus, "mcp_response_fuzzer", MCP_SEEDS)
    write(corpus, "agent_reply_fuzzer", AGENT_SEEDS)
    write(corpus, "hosted_stream_fuzzer", HOSTED_SEEDS)
    write(corpus, "event_rewrite_fuzzer", EVENT_SEEDS)
    write(corpus, "http_response_fuzzer", HTTP_SEEDS)


if __name__ == "__main__":
    main()
