// The coins the user chose in the Coins view for the next payment, for the open account only.
// A payment sent with them, a lock or a switch lets the choice go.

let choice = { acct: null, refs: [] };

/** The coin references chosen for the next payment of `acct`, in the order chosen. */
export function chosenCoins(acct) {
  return choice.acct === acct ? [...choice.refs] : [];
}

/** Chooses or un-chooses a coin. */
export function setChosen(acct, ref, on) {
  const refs = choice.acct === acct ? choice.refs.filter((r) => r !== ref) : [];
  if (on) refs.push(ref);
  choice = { acct, refs };
}

export function clearChosen(acct) {
  if (acct === undefined || choice.acct === acct) choice = { acct: null, refs: [] };
}
