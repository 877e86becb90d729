// The shared sheet first: each screen's own sheet comes with its component and builds on it.
import './styles/base.css';
import { createRoot } from 'react-dom/client';
import { App } from './App';

const root = document.getElementById('root');
if (root) createRoot(root).render(<App />);
