// The service, its MCP endpoint and the model provider for the end-to-end journeys, in one
// process on 127.0.0.1: the program reaches the service and the MCP endpoint directly and the
// provider through this same server as its HTTP proxy. It prints {"origin": ...} on one line,
// serves until its standard input closes, and tells what it received at GET /__requests.
//
//   kolva_e2e_fake_service signin|hostile|byok|hosted|cut

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

#include "fakes/fake_http_server.h"
#include "fakes/scripted_agent_peers.h"

namespace kolva::fakes {
namespace {

constexpr const char* kDevicePath = "/api/v1/desktop/device";
constexpr const char* kGamesPath = "/api/v1/desktop/games";

FakeResponse login_code() {
  return FakeResponse::json(200, {{"token", "qvt_live_e2e-device-token"}, {"code", "ab12-cd34"}});
}

JsonValue games_list() {
  return {{"games",
           JsonValue::array({{{"gameId", "g-1"}, {"name", "Skyward"}, {"environment", "staging"}},
                             {{"gameId", "g-2"}, {"name", "Deep Roots"}}})}};
}

// The answers to the first sign-in attempts of the hostile journey, then a good one.
FakeResponse hostile_login(std::size_t attempt) {
  switch (attempt) {
    case 1: {  // one line of four megabytes
      return FakeResponse::text(200, "{\"pad\":\"" + std::string(4 << 20, 'x') + "\"}",
                                "application/json");
    }
    case 2:  // a byte that is no UTF-8
      return FakeResponse::text(200, "{\"token\":\"qvt_live_\xff\xfe\",\"code\":\"ab12\"}",
                                "application/json");
    case 3:  // nested deeper than any JSON the program reads
      return FakeResponse::text(200, std::string(600, '[') + std::string(600, ']'),
                                "application/json");
    case 4: {
      FakeResponse moved = FakeResponse::text(301, "");
      moved.headers.push_back({"Location", "http://127.0.0.1:9/elsewhere"});
      return moved;
    }
    default:
      return login_code();
  }
}

JsonValue recorded(const std::vector<RecordedRequest>& requests) {
  JsonValue list = JsonValue::array();
  for (const auto& request : requests) {
    if (request.path == "/__requests") continue;
    JsonValue headers = JsonValue::object();
    for (const auto& [name, value] : request.headers) {
      std::string lower;
      for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      headers[lower] = value;
    }
    list.push_back(
        {{"method", request.method},
         {"target", request.target},
         {"path", request.path},
         {"headers", headers},
         {"body",
          JsonValue(request.body).dump(-1, ' ', false, JsonValue::error_handler_t::replace)}});
  }
  return list;
}

void serve_sign_in(FakeHttpServer& server, bool hostile) {
  auto attempts = std::make_shared<std::atomic<std::size_t>>(0);
  server.route("POST", kDevicePath, [attempts, hostile](const RecordedRequest&) {
    std::size_t attempt = ++*attempts;
    return hostile ? hostile_login(attempt) : login_code();
  });
  // Approved on the third poll.
  auto polls = std::make_shared<std::atomic<std::size_t>>(0);
  server.route("GET", kDevicePath, [polls](const RecordedRequest&) {
    return FakeResponse::json(200, {{"status", ++*polls >= 3 ? "active" : "pending"}});
  });
  if (hostile) {
    // The games list never comes: the program must keep working while it waits.
    server.route("GET", kGamesPath, FakeResponse::no_answer());
  } else {
    server.route("GET", kGamesPath, FakeResponse::json(200, games_list()));
  }
}

// One event of the hosted analyst's stream, as the service writes it.
BodyPiece event(const JsonValue& value, std::chrono::milliseconds pause) {
  return {"data: " + value.dump() + "\n\n", pause};
}

// The analyst's answer: a tool status, the text in two pieces with a pause between them (so the
// page is seen filling in), an insight card, then the end.
std::vector<BodyPiece> analyst_answer() {
  using std::chrono::milliseconds;
  return {
      event({{"type", "tool_start"}, {"tool", "run_sql"}, {"summary", "retention by level"}},
            milliseconds(0)),
      event({{"type", "text_delta"}, {"text", "Most new players stop at level 3"}},
            milliseconds(900)),
      event({{"type", "text_delta"}, {"text", ", just before the first boss."}},
            milliseconds(1500)),
      event({{"type", "insight_card"},
             {"card", {{"title", "Level 3 drop-off"}, {"body", "41% of new players stop here."}}}},
            milliseconds(300)),
      event({{"type", "done"}, {"conversationId", "conv-e2e-1"}}, milliseconds(300)),
  };
}

// The analyst's chat. The first answer is cut off mid-stream (the connection closes inside the
// chunked body); with `cut_first` off, or from the second request on, the answer is whole.
void serve_answers(FakeHttpServer& server, bool cut_first) {
  auto asked = std::make_shared<std::atomic<std::size_t>>(0);
  const FakeHandler chat = [asked, cut_first](const RecordedRequest&) {
    const HeaderList headers = {{"Content-Type", "text/event-stream"}};
    if (cut_first && ++*asked == 1) {
      std::vector<BodyPiece> pieces = analyst_answer();
      pieces.resize(2);
      return FakeResponse::stream(200, headers, std::move(pieces), FakeResponse::Ending::close);
    }
    return FakeResponse::stream(200, headers, analyst_answer());
  };
  for (const char* game : {"g-1", "g-2"}) {
    server.route("POST", std::string(kGamesPath) + "/" + game + "/agent/chat", chat);
  }
}

void serve_analyst(FakeHttpServer& server, bool cut_first) {
  server.route("GET", kGamesPath, FakeResponse::json(200, games_list()));
  serve_answers(server, cut_first);
}

// Two tool calls on the MCP endpoint, then the answer.
void script_agent(ScriptedMcp& mcp, ScriptedProvider& provider) {
  mcp.tools = JsonValue::array({{{"name", "run_sql"},
                                 {"description", "Players who stop at each level"},
                                 {"inputSchema", {{"type", "object"}}}},
                                {{"name", "get_playtest_report"},
                                 {"description", "Notes from playtests"},
                                 {"inputSchema", {{"type", "object"}}}}});
  mcp.call_result = [](const JsonValue& params) -> JsonValue {
    std::string name = params.value("name", "");
    std::string text = name == "run_sql" ? "level 3: 41% of new players stop"
                                         : "the checkpoint before the boss is far";
    return {{"content", JsonValue::array({{{"type", "text"}, {"text", text}}})}};
  };
  provider.replies = {
      ScriptedProvider::reply("tool_use", JsonValue::array({ScriptedProvider::tool_use_block(
                                              "toolu_1", "run_sql", {{"game", "all"}})})),
      ScriptedProvider::reply("tool_use", JsonValue::array({ScriptedProvider::tool_use_block(
                                              "toolu_2", "get_playtest_report")})),
      ScriptedProvider::reply(
          "end_turn",
          JsonValue::array({ScriptedProvider::text_block(
              "Most new players stop at level 3: the checkpoint before the boss is far.")})),
  };
}

}  // namespace
}  // namespace kolva::fakes

int main(int argc, char** argv) {
  using namespace kolva::fakes;
  const std::string scenario = argc > 1 ? argv[1] : "signin";
  FakeHttpServer server;
  ScriptedMcp mcp;
  ScriptedProvider provider;
  if (scenario == "byok") {
    script_agent(mcp, provider);
    serve_agent_peers(server, mcp, provider);
    // The provider thinks a little before each reply, so that each status is seen on the page.
    server.route("POST", "/v1/messages", [&provider](const RecordedRequest& request) {
      FakeHttpReply reply = provider.answer(request.body);
      std::vector<BodyPiece> pieces;
      for (auto& chunk : reply.chunks) pieces.push_back({std::move(chunk)});
      FakeResponse response = FakeResponse::stream(
          reply.status, {{"Content-Type", "application/json"}}, std::move(pieces));
      response.pause_before_head = std::chrono::milliseconds(700);
      return response;
    });
  } else if (scenario == "hosted" || scenario == "cut") {
    serve_analyst(server, scenario == "cut");
  } else {
    serve_sign_in(server, scenario == "hostile");
    // A signed-in user asks questions too.
    if (scenario == "signin") serve_answers(server, false);
  }
  server.route("GET", "/__requests", [&server](const RecordedRequest&) {
    return FakeResponse::json(200, recorded(server.requests()));
  });
  std::cout << kolva::JsonValue{{"origin", server.origin()}}.dump() << std::endl;
  // Serves until the journey closes the pipe.
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  std::fflush(stdout);
  std::_Exit(0);
}
