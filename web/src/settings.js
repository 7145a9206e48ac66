// Settings of the build, shared with the back end: vite.config.js reads config/settings.json
// (or the file the CMake build writes from its cache variables) and defines them here.

/* global __KOLVA_SETTINGS__ */
const settings = __KOLVA_SETTINGS__;

// Origin of the maker's web site (home page "/", download page "/kolva/").
export const siteOrigin = settings.site_origin;
// The connection form's default service API origin and dashboard origin.
export const defaultApiOrigin = settings.default_api_origin;
export const defaultDashboardOrigin = settings.default_dashboard_origin;
// The prefixes of the service's hosted-service tokens (nine characters) and MCP keys (seven),
// shown as placeholders.
export const hostedTokenPrefix = settings.hosted_token_prefix;
export const mcpKeyPrefix = settings.mcp_key_prefix;
