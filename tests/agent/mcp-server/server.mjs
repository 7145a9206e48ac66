// An MCP server built on the official TypeScript SDK: the Streamable HTTP transport in its
// stateless mode (a new server and transport for every POST), on 127.0.0.1 and an ephemeral
// port, answering as one JSON message ("json") or as an event stream ("sse"). It prints the port
// on its first line of output once it listens.
import http from 'node:http';
import { McpServer } from '@modelcontextprotocol/sdk/server/mcp.js';
import { StreamableHTTPServerTransport } from '@modelcontextprotocol/sdk/server/streamableHttp.js';
import { z } from 'zod';

const mode = process.argv[2];
if (mode !== 'json' && mode !== 'sse') {
  console.error('usage: node server.mjs json|sse');
  process.exit(2);
}

const games = [
  { id: 'g1', name: 'Harbor Lights' },
  { id: 'g2', name: 'Moss & Iron' },
];

function text(value) {
  return { content: [{ type: 'text', text: JSON.stringify(value) }] };
}

function buildServer() {
  const server = new McpServer(
    { name: 'kolva-interop', version: '1.0.0' },
    { capabilities: { logging: {} } },
  );
  server.registerTool(
    'list_games',
    { description: 'Lists the studio games', inputSchema: { limit: z.number().int().optional() } },
    async ({ limit }, extra) => {
      // A notification of the request's own stream comes before its answer.
      await extra.sendNotification({
        method: 'notifications/message',
        params: { level: 'info', data: 'listing games' },
      });
      return text(games.slice(0, limit ?? games.length));
    },
  );
  server.registerTool(
    'get_game_brief',
    { description: 'One game', inputSchema: { gameId: z.string() } },
    async ({ gameId }) => {
      const game = games.find((g) => g.id === gameId);
      if (!game) return { isError: true, content: [{ type: 'text', text: 'no such game' }] };
      return text(game);
    },
  );
  server.registerTool(
    'delete_game',
    { description: 'Not read-only', inputSchema: { gameId: z.string() } },
    async () => text('deleted'),
  );
  return server;
}

async function readBody(request) {
  const chunks = [];
  for await (const chunk of request) chunks.push(chunk);
  return Buffer.concat(chunks).toString('utf8');
}

const httpServer = http.createServer(async (request, response) => {
  if (request.url !== '/mcp' || request.method !== 'POST') {
    response.writeHead(404).end();
    return;
  }
  let body;
  try {
    body = JSON.parse(await readBody(request));
  } catch {
    response.writeHead(400).end();
    return;
  }
  const server = buildServer();
  const transport = new StreamableHTTPServerTransport({
    sessionIdGenerator: undefined,
    enableJsonResponse: mode === 'json',
  });
  response.on('close', () => {
    transport.close();
    server.close();
  });
  await server.connect(transport);
  await transport.handleRequest(request, response, body);
});

httpServer.listen(0, '127.0.0.1', () => {
  process.stdout.write(`${httpServer.address().port}\n`);
});
// The test closes standard input when it is done; the server ends with it.
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
