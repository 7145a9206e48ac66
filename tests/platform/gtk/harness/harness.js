// Test page: the real page bridge, reachable from the tests through one global.
import * as bridge from './bridge.js';

window.harness = bridge;
