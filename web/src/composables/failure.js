// The text of a failed call: the bridge rejects with the back end's text as it comes.
export function failureText(failure) {
  if (typeof failure === 'string') return failure;
  if (failure instanceof Error) return failure.message;
  return String(failure);
}
