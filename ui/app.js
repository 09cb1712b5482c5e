const mode = document.getElementById('d-mode');
mode.textContent = globalThis.ovrel?.invoke ? 'Desktop' : 'Browser';
