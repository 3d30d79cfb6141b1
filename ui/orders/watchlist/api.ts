import { apiRequest } from '../../frame/api';
import { readWatchlist, type Watchlist } from './model';

export async function fetchWatchlist(): Promise<Watchlist> {
  return readWatchlist(await apiRequest('GET', '/watchlist'));
}
