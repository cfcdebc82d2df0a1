// The crypto primitives the core's web backends call (crypto_web.cpp,
// digest_web.cpp), bundled into the page's script as one global.
import { chacha20poly1305 } from '@noble/ciphers/chacha.js';
import { equalBytes } from '@noble/ciphers/utils.js';
import { hmac } from '@noble/hashes/hmac.js';
import { md5 } from '@noble/hashes/legacy.js';
import { scrypt } from '@noble/hashes/scrypt.js';
import { sha256 } from '@noble/hashes/sha2.js';

globalThis.txtsealPrimitives = { chacha20poly1305, equalBytes, hmac, md5, scrypt, sha256 };
