// Payment links: an address as the wallet shows it ("ovrel:qq…"), whose own prefix is the link's
// scheme, and an optional query with the amount asked for and a label:
//
//   ovrel:qq…?amount=1.5&label=Rig%20parts
//
// Text in, value out: no DOM, no locale. Whatever a link says is outside input; it never picks
// anything but the two fields below, an amount is read by the one amount reader the forms use,
// and its label loses every control and format character before anything shows or uses it.
import { decodeAddress } from './wallet/address.js';
import { ADDRESS_HRP, ADDRESS_PREFIX } from './constants.js';
import { ovlText, parseOvl } from './amount.js';
import { outsideText } from './outside-text.js';

/** Longer links are refused unread: a request fits in a few hundred characters. */
export const MAX_LINK_LENGTH = 2048;

export const LINK_MALFORMED = 'This payment link is malformed.';
export const LINK_TOO_LONG = `This payment link is longer than ${MAX_LINK_LENGTH} characters, too long to be a payment request.`;
export const LINK_FOREIGN = 'This payment link is not for an OVREL address.';
export const LINK_BAD_AMOUNT = 'This payment link asks for an amount that is not a valid OVL figure.';

/** Velk of an amount written in a link, or null unless the amount reader takes it as written. */
export function linkAmount(text) {
  // A link is written by a program: blanks around its figure mean it was made wrong.
  if (typeof text !== 'string' || /\s/.test(text)) return null;
  return parseOvl(text);
}

// Whether `text` is one of ours: prefix "ovrel", version 0, a 32-byte key. Another coin's or
// network's address, or a mistyped one, is not.
function ownAddress(text) {
  try {
    const { prefix, version, payload } = decodeAddress(text);
    return prefix === ADDRESS_HRP && version === 0 && payload.length === 32;
  } catch {
    return false;
  }
}

// Percent-decoding that answers null instead of throwing on a broken escape.
function decoded(text) {
  try {
    return decodeURIComponent(text);
  } catch {
    return null;
  }
}

/**
 * The fields of a payment link's query, or null when it is malformed: every part is key=value,
 * no key comes twice. Unknown keys are kept here and ignored by the caller.
 */
function queryFields(query) {
  const fields = new Map();
  if (query === '') return fields;
  for (const part of query.split('&')) {
    const eq = part.indexOf('=');
    if (eq <= 0) return null;
    const key = decoded(part.slice(0, eq));
    const value = decoded(part.slice(eq + 1));
    if (key === null || value === null || fields.has(key)) return null;
    fields.set(key, value);
  }
  return fields;
}

/**
 * Reads a payment link. Answers {address, amount, label} (amount in velk as a BigInt, or null
 * when the link asks for none; label "" when it has none), or {error} with the text to show.
 * The address comes back in lower case, as the wallet writes addresses.
 */
export function parsePaymentLink(link) {
  if (typeof link !== 'string') return { error: LINK_MALFORMED };
  if (link.length > MAX_LINK_LENGTH) return { error: LINK_TOO_LONG };
  // A link pasted from a message may carry blanks around it, never inside.
  const text = link.trim();
  if (!text.toLowerCase().startsWith(ADDRESS_PREFIX) || /[\s#]/.test(text)) return { error: LINK_MALFORMED };
  const q = text.indexOf('?');
  const address = (q < 0 ? text : text.slice(0, q)).toLowerCase();
  const fields = queryFields(q < 0 ? '' : text.slice(q + 1));
  if (fields === null) return { error: LINK_MALFORMED };
  if (!ownAddress(address)) return { error: LINK_FOREIGN };
  let amount = null;
  if (fields.has('amount')) {
    amount = linkAmount(fields.get('amount'));
    if (amount === null) return { error: LINK_BAD_AMOUNT };
  }
  return { address, amount, label: outsideText(fields.get('label') ?? '') };
}

/**
 * The link that asks for a payment to `address` (as the wallet shows it): `amount` in velk (a
 * BigInt above zero, or null for none) and a `label` ("" for none), percent-encoded as UTF-8.
 */
export function formatPaymentLink({ address, amount = null, label = '' }) {
  const query = [];
  if (amount !== null) {
    if (typeof amount !== 'bigint' || amount <= 0n) throw new RangeError('amount must be a BigInt above zero');
    query.push(`amount=${ovlText(amount)}`);
  }
  // The label is cleaned as any reader of the link will clean it, so the link says what it shows;
  // a lone surrogate (half of a pasted emoji) has no UTF-8 form and becomes U+FFFD.
  const text = outsideText(label);
  if (text !== '') query.push(`label=${encodeURIComponent(text)}`);
  return query.length === 0 ? address : `${address}?${query.join('&')}`;
}
